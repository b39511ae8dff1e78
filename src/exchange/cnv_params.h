// The conversion parameters that steer every export to CAD files, and their
// ".cnv" parameter files (INI format, sections "CNVPARAM", "CNVSINGLE", "CNVMULTI").
#pragma once

#include <cstdint>
#include <string>

#include "platform/profile/profile.h"

namespace tw::exchange {

// Field names are the keys of the file. Lengths are pixels at CnvResolution().
struct CnvParamRecord {
    std::uint8_t CNVUNIT = 0;  // 0 millimetres, else inches
    std::uint8_t SEPLAYER = 0;
    double LAYERWIDTH[16] = {};
    std::int32_t LAYERCOL[16] = {};  // palette colour 0-6 per width class
    std::uint8_t SEPARC = 0;
    std::uint8_t SEPARROW = 0;
    std::uint8_t VECTONLY = 0;
    std::uint8_t USEFILLTER = 0;
    double FILLTERWIDTH = 0;
    double FILLTERHEIGHT = 0;
    std::uint8_t CNVMODE = 0;       // 0 CAD, 1 MAP
    std::int32_t CNVSMOOTH = 0;     // 1-9
    double MAXLINEWIDTH = 0;
    std::int32_t CNVTYPE = 0;       // layer split: 0 one layer, 1 layer names, 2 entity kinds, 3 line widths
    std::uint8_t ENABLELAYER = 0;
    std::int32_t OUTTYPE = 0;       // 0 R14 DXF, 1 R14 DWG, 2 R12J DXF, 3 R12J DWG, 4 ".qvd", 5 ".txt"
    std::int32_t POLYCUT = 0;
    std::int32_t POLYCUTNUM = 0;    // at least 2
    std::int32_t OUTRASTIMAGE = 0;
    std::int32_t OUTBLOCK = 0;
};

// The program-wide record (all zero at start), the current parameter file and
// the resolution of the stored lengths (0 until a conversion sets it).
CnvParamRecord& CnvParams();
std::string& CnvParamPath();
double& CnvResolution();
void ResetCnvParams();

// Reads a parameter file into CnvParams(). Missing keys keep the value or take
// the documented default; a value from the file is brought into its range.
// A file that cannot be read reads as an empty one.
void ReadCnvParamFile(const std::string& path);
// The same from a parameter file already read.
void ReadCnvParams(const ProfileFile& file);
// Writes all 50 keys in file order; false when the file cannot be written.
bool WriteCnvParamFile(const std::string& path);
// The same keys into a parameter file held in memory, unsaved.
bool WriteCnvParams(ProfileFile& file);
// Reads CnvParamPath(), which the settings name (the user folder's "default.cnv"
// unless "ParamFileName" says otherwise) when it is still empty.
void LoadDefaultCnvParam();

}  // namespace tw::exchange
