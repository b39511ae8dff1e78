#include "platform/cadwriter/cadwriter.h"

#include <cstdio>
#include <fstream>

#include "platform/fileio/atomic_file.h"

namespace tw::cadwriter {

namespace {

std::string Num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string Pt(const double* p) { return Num(p[0]) + " " + Num(p[1]); }

std::string Attr(std::uint8_t type, std::uint8_t colour, std::uint16_t layer) {
    return std::to_string(type) + " " + std::to_string(colour) + " " + std::to_string(layer);
}

}  // namespace

std::string QvdTextWriter::Quote(const std::string& bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

bool QvdTextWriter::Add(std::string line) {
    if (!open_ || failed_) return false;
    lines_.push_back(std::move(line));
    return true;
}

bool QvdTextWriter::Begin() {
    lines_.clear();
    failed_ = false;
    open_ = true;
    return Add("1 begin");
}

bool QvdTextWriter::SetScale(double s) { return Add("14 scale " + Num(s)); }

bool QvdTextWriter::SetCreated(int year, int month, int day) {
    return Add("10 created " + std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day));
}

bool QvdTextWriter::SetUpdated(int year, int month, int day) {
    return Add("11 updated " + std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day));
}

bool QvdTextWriter::DefineLayer(std::uint16_t index, const char* name, int mode) {
    return Add("12 layer " + std::to_string(index) + " " + Quote(name ? name : "") + " " + std::to_string(mode));
}

bool QvdTextWriter::SetCurrentLayer(int index) { return Add("13 current " + std::to_string(index)); }

bool QvdTextWriter::BeginGroup(const double* base, std::string name) {
    return Add("15 group " + Pt(base) + " " + Quote(name));
}

bool QvdTextWriter::EndGroup() { return Add("16 endgroup"); }

bool QvdTextWriter::Line(const double* p1, const double* p2, std::uint8_t type, std::uint8_t colour,
                         std::uint16_t layer) {
    return Add("2 line " + Pt(p1) + " " + Pt(p2) + " " + Attr(type, colour, layer));
}

bool QvdTextWriter::Circle(const double* centre, double r, std::uint8_t type, std::uint8_t colour,
                           std::uint16_t layer) {
    return Add("3 circle " + Pt(centre) + " " + Num(r) + " " + Attr(type, colour, layer));
}

bool QvdTextWriter::Arc(const double* centre, double r, const double* start, const double* end, std::uint8_t type,
                        std::uint8_t colour, std::uint16_t layer) {
    return Add("4 arc " + Pt(centre) + " " + Num(r) + " " + Pt(start) + " " + Pt(end) + " " +
               Attr(type, colour, layer));
}

bool QvdTextWriter::Text(const double* pos, const char* text, const double* record, std::uint8_t colour,
                         std::uint16_t layer) {
    std::string line = "5 text " + Pt(pos) + " " + Quote(text ? text : "");
    for (int i = 0; i < 9; ++i) line += " " + Num(record[i]);
    return Add(line + " " + std::to_string(colour) + " " + std::to_string(layer));
}

bool QvdTextWriter::Ellipse(const double* centre, double a, double b, double angle, std::uint8_t type,
                            std::uint8_t colour, std::uint16_t layer) {
    return Add("17 ellipse " + Pt(centre) + " " + Num(a) + " " + Num(b) + " " + Num(angle) + " " +
               Attr(type, colour, layer));
}

bool QvdTextWriter::EllipticArc(const double* centre, double a, double b, double angle, const double* start,
                                const double* end, std::uint8_t type, std::uint8_t colour, std::uint16_t layer) {
    return Add("18 earc " + Pt(centre) + " " + Num(a) + " " + Num(b) + " " + Num(angle) + " " + Pt(start) + " " +
               Pt(end) + " " + Attr(type, colour, layer));
}

bool QvdTextWriter::Image(const double* origin, const char* tiffPath, double scale, int a, int b) {
    if (!open_ || failed_ || !tiffPath) return false;
    std::ifstream in(tiffPath, std::ios::binary);
    char head[4] = {};
    if (!in || !in.read(head, 4)) return failed_ = true, false;
    const bool tiff = (head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                      (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42);
    if (!tiff) return failed_ = true, false;
    in.seekg(0, std::ios::end);
    const long long bytes = static_cast<long long>(in.tellg());
    return Add("6 image " + Pt(origin) + " " + Quote(tiffPath) + " " + Num(scale) + " " + std::to_string(a) + " " +
               std::to_string(b) + " " + std::to_string(bytes));
}

bool QvdTextWriter::WriteDrawing(const char* path, int mode) {
    (void)mode;
    if (!open_ || failed_ || !path || !*path) return false;
    std::string body = "QVDTEXT 1\n";
    for (const std::string& l : lines_) body += l + "\n";
    body += "END " + std::to_string(lines_.size()) + "\n";
    return WriteFileAtomically(path, [&](FileObject& f) { f.Write(body.data(), body.size()); });
}

bool QvdTextWriter::End() {
    const bool was = open_;
    open_ = false;
    lines_.clear();
    return was;
}

}  // namespace tw::cadwriter
