// The line-width and dash tables: one instance of each in the settings
// (Settings::lineWidths, Settings::dashes), filled from the keys "LWidth",
// "LWidthMax" and "LPitch0" to "LPitch4" and read by the entity model's
// renderers and width classing (entities/line_tables.h).
#pragma once

#include <string>

namespace tw {

// Sixteen width classes in millimetres with the thresholds between them.
// Entities store an index into it. Compared and copied as a whole.
struct CLineWidthTable {
    static constexpr int kCount = 16;
    int count;
    double widths[kCount];
    double thresholds[kCount - 1];  // by default the mean of two neighbouring widths
    double maximum;

    CLineWidthTable() { Init(); }
    // The default widths 0.15 .. 8.0 mm, their mean thresholds, maximum 20.
    void Init();
    // The first class i (0..14) whose threshold lies above width; 15 beyond.
    int IndexOf(double width) const;
    // Width in mm of class index; 0 (a one-pixel pen) for an index outside the table.
    double GetWidth(int index) const;
    bool operator==(const CLineWidthTable& other) const;
};

// 5 line types by 6 lengths in millimetres; even entries dash, odd entries gap.
class CDashTable {
public:
    static constexpr int kTypes = 5;
    static constexpr int kEntries = 6;

    CDashTable() { Init(); }
    // The values of a new table (before the settings are read).
    void Init();
    double Get(int type, int i) const { return m_len[type][i]; }
    // A settings row "%d,%d,%d,%d,%d,%d" in thousandths of a millimetre. A row
    // that is missing, malformed, or has a length of 0 or less among the
    // entries its type uses gets the defaults; answers false then.
    bool SetRowFromSetting(int type, const std::string* text);
    // The same rule for six lengths in millimetres (the line-type dialog).
    bool SetRow(int type, const double lengths[kEntries]);
    std::string RowSetting(int type) const;
    bool operator==(const CDashTable& other) const;
    bool Equals(const CDashTable& other) const { return *this == other; }
    void Assign(const CDashTable& other) { *this = other; }

    // Number of entries a type's pattern uses: 1, 2, 2, 4, 6.
    static int EntriesUsed(int type);
    // The defaults of a missing or malformed settings row.
    static void DefaultRow(int type, double out[kEntries]);

private:
    double m_len[kTypes][kEntries];
};

}  // namespace tw
