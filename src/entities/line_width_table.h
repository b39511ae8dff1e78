// The program-wide line-width table: sixteen width classes in millimetres
// with the thresholds between them. Entities store an index into it; the
// settings layer replaces its values when the user's settings are read.
#pragma once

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
};

// The one table of the running program.
CLineWidthTable& LineWidthTable();
