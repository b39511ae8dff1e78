// The object panel's pages by template id.
#include "dialogs/prop_attr_page.h"
#include "dialogs/prop_curve_pages.h"
#include "dialogs/prop_fill_page.h"
#include "dialogs/prop_guide_pages.h"

namespace tw::dialogs {

std::unique_ptr<CDlgPropPageBase> CreatePropPage(int templateId) {
    switch (templateId) {
    case CDlgPropMain::kAttributePage: return std::make_unique<CDlgPropAttr>();
    case 1042: return std::make_unique<CDlgPropLine>();
    case 1043: return std::make_unique<CDlgPropCirc>();
    case 1044: return std::make_unique<CDlgPropArc>();
    case 1045: return std::make_unique<CDlgPropOval>();
    case 1046: return std::make_unique<CDlgPropEArc>();
    case 1047: return std::make_unique<CDlgPropCLine>();
    case 1048: return std::make_unique<CDlgPropText>();
    case 1049: return std::make_unique<CDlgPropFill>();
    case 1050: return std::make_unique<CDlgPropPoly>();
    default: return nullptr;
    }
}

}  // namespace tw::dialogs
