/*
 * Keeps one unowned pointer to the installed services and falls back to a default object built on
 * first use.
 */
#include "document/file_services.h"

namespace tw::document {

namespace {
DocumentFileServices* g_fileServices = nullptr;
}

void InstallFileServices(DocumentFileServices* services) { g_fileServices = services; }

DocumentFileServices& FileServices() {
    static DocumentFileServices defaults;
    return g_fileServices ? *g_fileServices : defaults;
}

}  // namespace tw::document
