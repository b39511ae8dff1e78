// Fuzzes the INI profile parser with settings files and ".cnv" parameter
// files. A parsed file must write back byte for byte and read the same after
// edits; a parameter file must read into the ranges its users index with and
// write and read back to the same record.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/cnv_params.h"
#include "platform/profile/profile.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Every key of every section reads the same from a and from b.
void SameKeys(const tw::ProfileFile& a, const tw::ProfileFile& b) {
    for (const std::string& section : a.SectionNames())
        for (const auto& [key, value] : a.Keys(section)) {
            Check(a.HasKey(section, key));
            Check(a.GetString(section, key) == value);
            Check(b.GetString(section, key, "\n") == value);
            a.GetInt(section, key, 0);
        }
}

void CheckCnvRecord(const tw::exchange::CnvParamRecord& p) {
    Check(p.CNVTYPE >= 0 && p.CNVTYPE <= 3);
    Check(p.POLYCUTNUM >= 2);
    Check(p.OUTTYPE >= 0 && p.OUTTYPE <= 5);
    Check(p.CNVMODE <= 1);
    Check(p.CNVSMOOTH >= 0 && p.CNVSMOOTH <= 9);
    for (int i = 0; i < 16; ++i) {
        Check(p.LAYERCOL[i] >= 0 && p.LAYERCOL[i] <= 6);
        Check(std::isfinite(p.LAYERWIDTH[i]) && p.LAYERWIDTH[i] >= 0);
    }
    for (double d : {p.FILLTERWIDTH, p.FILLTERHEIGHT, p.MAXLINEWIDTH}) Check(std::isfinite(d) && d >= 0);
}

// A length survives the six-decimal text of the file when it is small enough
// for the reader's 29 characters.
bool SameLength(double a, double b) { return a >= 1e15 || std::fabs(a - b) <= 5e-7 * std::fmax(1.0, a); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tw::ProfileFile f;
    if (!f.Parse(text)) return 0;
    Check(f.Text() == text);
    SameKeys(f, f);

    // Edits named by the input's own names and bytes.
    const auto sections = f.SectionNames();
    const std::string section = sections.empty() ? "Sec" : sections[size % sections.size()];
    const std::string value(text.substr(size / 2, 12));
    const bool written = f.WriteString(section, "Key", value);
    f.WriteString("New Section", "k", "v");
    f.DeleteKey(section, "Other");
    if (size % 3 == 0) f.DeleteSection(sections.empty() ? "x" : sections.front());
    tw::ProfileFile again;
    Check(again.Parse(f.Text()));
    Check(again.Text() == f.Text());
    SameKeys(f, again);
    SameKeys(again, f);
    if (written && !(size % 3 == 0 && !sections.empty() && section == sections.front())) {
        std::string_view v = value;
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        Check(again.GetString(section, "Key") == v);
    }

    // The same bytes as a ".cnv" parameter file.
    tw::exchange::ResetCnvParams();
    tw::ProfileFile cnv;
    cnv.Parse(text);
    tw::exchange::ReadCnvParams(cnv);
    const tw::exchange::CnvParamRecord first = tw::exchange::CnvParams();
    CheckCnvRecord(first);
    Check(tw::exchange::WriteCnvParams(cnv));
    tw::ProfileFile written2;
    Check(written2.Parse(cnv.Text()));
    tw::exchange::ResetCnvParams();
    tw::exchange::ReadCnvParams(written2);
    const tw::exchange::CnvParamRecord& back = tw::exchange::CnvParams();
    CheckCnvRecord(back);
    Check(back.CNVUNIT == first.CNVUNIT && back.SEPLAYER == first.SEPLAYER && back.SEPARC == first.SEPARC &&
          back.SEPARROW == first.SEPARROW && back.VECTONLY == first.VECTONLY && back.USEFILLTER == first.USEFILLTER &&
          back.CNVMODE == first.CNVMODE && back.CNVTYPE == first.CNVTYPE &&
          back.ENABLELAYER == first.ENABLELAYER && back.OUTTYPE == first.OUTTYPE && back.POLYCUT == first.POLYCUT &&
          back.POLYCUTNUM == first.POLYCUTNUM && back.OUTRASTIMAGE == first.OUTRASTIMAGE &&
          back.OUTBLOCK == first.OUTBLOCK);
    // A file without the key leaves the record's 0, which reads back as the lowest valid 1.
    Check(back.CNVSMOOTH == (first.CNVSMOOTH == 0 ? 1 : first.CNVSMOOTH));
    for (int i = 0; i < 16; ++i) {
        Check(back.LAYERCOL[i] == first.LAYERCOL[i]);
        Check(SameLength(first.LAYERWIDTH[i], back.LAYERWIDTH[i]));
    }
    Check(SameLength(first.FILLTERWIDTH, back.FILLTERWIDTH));
    Check(SameLength(first.FILLTERHEIGHT, back.FILLTERHEIGHT));
    Check(SameLength(first.MAXLINEWIDTH, back.MAXLINEWIDTH));
    return 0;
}
