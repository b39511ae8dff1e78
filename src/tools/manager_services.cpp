/*
 * Keeps the installed host in one borrowed pointer, which GetManagerHost replaces with a shared
 * default host while it is null, and gathers a drawing's coordinate values for the dialog.
 */
#include "tools/manager_services.h"

#include "document/sdr_doc.h"

namespace tw::tools {

namespace {
ManagerHost* g_host = nullptr;
}

void InstallManagerHost(ManagerHost* host) { g_host = host; }

CoordValues CoordValuesOf(const document::CSdrDoc& doc) {
    CoordValues v;
    doc.GetScale(v.scaleNum, v.scaleDen);
    doc.GetSurveyOrigin(v.originX, v.originY);
    doc.GetCoordOrigin(v.coordX, v.coordY, v.coordThird, v.coordMode);
    return v;
}

ManagerHost& GetManagerHost() {
    static ManagerHost defaults;
    return g_host ? *g_host : defaults;
}

}  // namespace tw::tools
