// The line-width and dash tables.
#include "settings/line_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "settings/settings.h"

namespace tw {

namespace {
constexpr double kDefaultWidths[CLineWidthTable::kCount] = {0.15, 0.3, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5,
                                                            3.0,  3.5, 4.0, 4.5,  5.0, 6.0, 7.0, 8.0};
}

void CLineWidthTable::Init() {
    count = kCount;
    for (int i = 0; i < kCount; ++i) widths[i] = kDefaultWidths[i];
    for (int i = 0; i < kCount - 1; ++i) thresholds[i] = (widths[i] + widths[i + 1]) / 2;
    maximum = 20.0;
}

int CLineWidthTable::IndexOf(double width) const {
    for (int i = 0; i < kCount - 1; ++i)
        if (width < thresholds[i]) return i;
    return kCount - 1;
}

double CLineWidthTable::GetWidth(int index) const { return index >= 0 && index < kCount ? widths[index] : 0.0; }

bool CLineWidthTable::operator==(const CLineWidthTable& o) const {
    return count == o.count && std::equal(std::begin(widths), std::end(widths), std::begin(o.widths)) &&
           std::equal(std::begin(thresholds), std::end(thresholds), std::begin(o.thresholds)) && maximum == o.maximum;
}

void CDashTable::Init() {
    for (auto& row : m_len) std::fill(std::begin(row), std::end(row), 1.0);
    m_len[1][0] = 5.0;
    m_len[1][1] = 2.0;
    m_len[3][0] = 4.0;
    m_len[4][0] = 4.0;
}

int CDashTable::EntriesUsed(int type) {
    static constexpr int kUsed[kTypes] = {1, 2, 2, 4, 6};
    return (type >= 0 && type < kTypes) ? kUsed[type] : 0;
}

void CDashTable::DefaultRow(int type, double out[kEntries]) {
    int pitch[kEntries];
    settings::DefaultLinePitch(type, pitch);
    for (int i = 0; i < kEntries; ++i) out[i] = pitch[i] / 1000.0;
}

bool CDashTable::SetRow(int type, const double lengths[kEntries]) {
    if (type < 0 || type >= kTypes) return false;
    bool ok = lengths != nullptr;
    for (int i = 0; ok && i < EntriesUsed(type); ++i) ok = lengths[i] > 0;  // also refuses NaN
    if (ok) {
        std::copy(lengths, lengths + kEntries, m_len[type]);
        return true;
    }
    DefaultRow(type, m_len[type]);
    return false;
}

bool CDashTable::SetRowFromSetting(int type, const std::string* text) {
    double lengths[kEntries];
    int v[kEntries];
    int used = 0;
    bool ok = text && std::sscanf(text->c_str(), "%d,%d,%d,%d,%d,%d%n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &used) == 6 &&
              static_cast<std::size_t>(used) == text->size();
    if (ok)
        for (int i = 0; i < kEntries; ++i) lengths[i] = v[i] / 1000.0;
    return SetRow(type, ok ? lengths : nullptr);
}

std::string CDashTable::RowSetting(int type) const {
    std::string s;
    for (int i = 0; i < kEntries; ++i) {
        if (i) s += ',';
        s += std::to_string(settings::ToThousandths(m_len[type][i]));
    }
    return s;
}

bool CDashTable::operator==(const CDashTable& other) const {
    for (int t = 0; t < kTypes; ++t)
        for (int i = 0; i < kEntries; ++i)
            if (m_len[t][i] != other.m_len[t][i]) return false;
    return true;
}

}  // namespace tw
