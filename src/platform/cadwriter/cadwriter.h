// The writer of the maker's CAD drawing (".qvd"). The maker's library took
// the drawing call by call through numbered entry points; this stand-in keeps
// that sequence, one method per entry number, and writes a plain text file in
// place of the maker's binary format, which is not produced.
//
// The text file, code page 932 bytes, "\n" line ends:
//   line 1:  "QVDTEXT 1"
//   then one line per call before the write, in call order:
//     "<entry number> <name>" followed by its arguments, each after one blank.
//   Numbers are written with "%.17g" (ints plainly), a point as two numbers.
//   A string is written in double quotes; bytes below 0x20, 0x7F, '"' and
//   '\' are written as "\xHH" (two upper-case hex digits); other bytes as is.
//   The calls and their arguments:
//     1 begin
//     14 scale <s>
//     10 created <year> <month> <day>        11 updated <year> <month> <day>
//     12 layer <index> <"name"> <mode>      13 current <index>
//     15 group <x> <y> <"name">             16 endgroup
//     2 line <x1> <y1> <x2> <y2> <type> <colour> <layer>
//     3 circle <cx> <cy> <r> <type> <colour> <layer>
//     4 arc <cx> <cy> <r> <sx> <sy> <ex> <ey> <type> <colour> <layer>
//     5 text <x> <y> <"text"> <nine record numbers> <colour> <layer>
//     17 ellipse <cx> <cy> <a> <b> <angle> <type> <colour> <layer>
//     18 earc <cx> <cy> <a> <b> <angle> <sx> <sy> <ex> <ey> <type> <colour> <layer>
//     6 image <x> <y> <"tiff path"> <scale> <a> <b> <bytes>
//   bytes is the TIFF file's length: the file is read in the call, as the
//   library read it, and a file that cannot be read refuses the call.
//   The write (7) and the end (8) leave no line; the file ends with the line
//   "END <number of call lines>".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::cadwriter {

// Every call answers whether it was taken; a false answer leaves the drawing
// unusable and the write refuses.
class QvdLibrary {
public:
    virtual ~QvdLibrary() = default;
    virtual bool Begin() = 0;                                             // 1
    virtual bool SetScale(double s) = 0;                                  // 14
    virtual bool SetCreated(int year, int month, int day) = 0;            // 10
    virtual bool SetUpdated(int year, int month, int day) = 0;            // 11
    virtual bool DefineLayer(std::uint16_t index, const char* name, int mode) = 0;  // 12
    virtual bool SetCurrentLayer(int index) = 0;                          // 13
    virtual bool BeginGroup(const double* base, std::string name) = 0;   // 15
    virtual bool EndGroup() = 0;                                          // 16
    virtual bool Line(const double* p1, const double* p2, std::uint8_t type, std::uint8_t colour,
                      std::uint16_t layer) = 0;  // 2
    virtual bool Circle(const double* centre, double r, std::uint8_t type, std::uint8_t colour,
                        std::uint16_t layer) = 0;  // 3
    virtual bool Arc(const double* centre, double r, const double* start, const double* end, std::uint8_t type,
                     std::uint8_t colour, std::uint16_t layer) = 0;  // 4
    virtual bool Text(const double* pos, const char* text, const double* record, std::uint8_t colour,
                      std::uint16_t layer) = 0;  // 5
    virtual bool Ellipse(const double* centre, double a, double b, double angle, std::uint8_t type,
                         std::uint8_t colour, std::uint16_t layer) = 0;  // 17
    virtual bool EllipticArc(const double* centre, double a, double b, double angle, const double* start,
                             const double* end, std::uint8_t type, std::uint8_t colour,
                             std::uint16_t layer) = 0;  // 18
    virtual bool Image(const double* origin, const char* tiffPath, double scale, int a, int b) = 0;  // 6
    virtual bool WriteDrawing(const char* path, int mode) = 0;  // 7
    virtual bool End() = 0;                                      // 8
};

// The text-file writer described above.
class QvdTextWriter : public QvdLibrary {
public:
    bool Begin() override;
    bool SetScale(double s) override;
    bool SetCreated(int year, int month, int day) override;
    bool SetUpdated(int year, int month, int day) override;
    bool DefineLayer(std::uint16_t index, const char* name, int mode) override;
    bool SetCurrentLayer(int index) override;
    bool BeginGroup(const double* base, std::string name) override;
    bool EndGroup() override;
    bool Line(const double* p1, const double* p2, std::uint8_t type, std::uint8_t colour,
              std::uint16_t layer) override;
    bool Circle(const double* centre, double r, std::uint8_t type, std::uint8_t colour,
                std::uint16_t layer) override;
    bool Arc(const double* centre, double r, const double* start, const double* end, std::uint8_t type,
             std::uint8_t colour, std::uint16_t layer) override;
    bool Text(const double* pos, const char* text, const double* record, std::uint8_t colour,
              std::uint16_t layer) override;
    bool Ellipse(const double* centre, double a, double b, double angle, std::uint8_t type, std::uint8_t colour,
                 std::uint16_t layer) override;
    bool EllipticArc(const double* centre, double a, double b, double angle, const double* start,
                     const double* end, std::uint8_t type, std::uint8_t colour, std::uint16_t layer) override;
    bool Image(const double* origin, const char* tiffPath, double scale, int a, int b) override;
    // Writes the file through the atomic writer: false, and nothing at path
    // changed, when it cannot be written or a call was refused before.
    bool WriteDrawing(const char* path, int mode) override;
    bool End() override;

    // The call lines so far (tests).
    const std::vector<std::string>& Lines() const { return lines_; }

    // A quoted string as the file holds it.
    static std::string Quote(const std::string& bytes);

private:
    bool Add(std::string line);
    bool open_ = false;
    bool failed_ = false;
    std::vector<std::string> lines_;
};

}  // namespace tw::cadwriter
