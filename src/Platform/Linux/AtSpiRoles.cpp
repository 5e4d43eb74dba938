#include "Platform/Linux/AtSpiRoles.h"

#include "Platform/Linux/AtSpiClient.h"

#include <array>
#include <utility>

namespace atspiroles {

// The one table from AT-SPI roles (their numbers in the AT-SPI role enumeration) to accessibility
// roles and subroles. Roles whose answer depends on the object's states are decided in
// atSpiAXRole() below; a role missing here answers "AXUnknown".
struct Entry {
    std::uint32_t atspi;
    const char* role;
    const char* subrole;
};
constexpr Entry kTable[] = {
    {2, "AXWindow", "AXDialog"},  // alert
    {5, "AXGroup", nullptr},  // calendar
    {6, "AXGroup", nullptr},  // canvas
    {7, "AXCheckBox", nullptr},  // check box
    {8, "AXMenuItem", nullptr},  // check menu item
    {9, "AXColorWell", nullptr},  // colour chooser
    {10, "AXCell", nullptr},  // column header
    {12, "AXDateField", nullptr},  // date editor
    {13, "AXImage", nullptr},  // desktop icon
    {15, "AXSlider", nullptr},  // dial
    {16, "AXWindow", "AXDialog"},  // dialog
    {17, "AXGroup", nullptr},  // directory pane
    {18, "AXGroup", nullptr},  // drawing area
    {19, "AXWindow", "AXDialog"},  // file chooser
    {20, "AXGroup", nullptr},  // filler
    {22, "AXWindow", "AXDialog"},  // font chooser
    {23, "AXWindow", "AXStandardWindow"},  // frame
    {25, "AXGroup", nullptr},  // html container
    {26, "AXImage", nullptr},  // icon
    {27, "AXImage", nullptr},  // image
    {28, "AXGroup", nullptr},  // internal frame
    {29, "AXStaticText", nullptr},  // label
    {30, "AXGroup", nullptr},  // layered pane
    {31, "AXList", nullptr},  // list
    {32, "AXRow", nullptr},  // list item
    {33, "AXMenu", nullptr},  // menu
    {34, "AXMenuBar", nullptr},  // menu bar
    {35, "AXMenuItem", nullptr},  // menu item
    {36, "AXGroup", nullptr},  // option pane
    {37, "AXRadioButton", "AXTabButton"},  // page tab
    {38, "AXTabGroup", nullptr},  // page tab list
    {39, "AXGroup", nullptr},  // panel
    {40, "AXTextField", "AXSecureTextField"},  // password text
    {41, "AXMenu", nullptr},  // popup menu
    {42, "AXProgressIndicator", nullptr},  // progress bar
    {43, "AXButton", nullptr},  // push button
    {44, "AXRadioButton", nullptr},  // radio button
    {45, "AXMenuItem", nullptr},  // radio menu item
    {46, "AXGroup", nullptr},  // root pane
    {47, "AXCell", nullptr},  // row header
    {48, "AXScrollBar", nullptr},  // scroll bar
    {49, "AXScrollArea", nullptr},  // scroll pane
    {51, "AXSlider", nullptr},  // slider
    {52, "AXTextField", nullptr},  // spin button: typed into like a field
    {53, "AXSplitGroup", nullptr},  // split pane
    {54, "AXGroup", nullptr},  // status bar
    {55, "AXTable", nullptr},  // table
    {56, "AXCell", nullptr},  // table cell
    {57, "AXCell", nullptr},  // table column header
    {58, "AXCell", nullptr},  // table row header
    {59, "AXMenuItem", nullptr},  // tear-off menu item
    {60, "AXTextArea", nullptr},  // terminal
    {62, "AXCheckBox", "AXToggle"},  // toggle button
    {63, "AXToolbar", nullptr},  // tool bar
    {64, "AXGroup", nullptr},  // tool tip
    {65, "AXOutline", nullptr},  // tree
    {66, "AXOutline", nullptr},  // tree table
    {68, "AXScrollArea", nullptr},  // viewport
    {69, "AXWindow", "AXStandardWindow"},  // window
    {71, "AXGroup", nullptr},  // header
    {72, "AXGroup", nullptr},  // footer
    {75, "AXApplication", nullptr},  // application
    {76, "AXComboBox", nullptr},  // autocomplete
    {77, "AXTextField", nullptr},  // edit bar
    {78, "AXGroup", nullptr},  // embedded
    {80, "AXImage", nullptr},  // chart
    {81, "AXStaticText", nullptr},  // caption
    {82, "AXWebArea", nullptr},  // document frame
    {83, "AXHeading", nullptr},  // heading
    {84, "AXGroup", nullptr},  // page
    {85, "AXGroup", nullptr},  // section
    {87, "AXGroup", nullptr},  // form
    {88, "AXLink", nullptr},  // link
    {89, "AXWindow", "AXFloatingWindow"},  // input method window
    {90, "AXRow", nullptr},  // table row
    {91, "AXRow", "AXOutlineRow"},  // tree item
    {92, "AXTable", nullptr},  // spreadsheet document
    {93, "AXLayoutArea", nullptr},  // presentation document
    {95, "AXWebArea", nullptr},  // web document
    {96, "AXWebArea", nullptr},  // e-mail document
    {97, "AXGroup", nullptr},  // comment
    {98, "AXList", nullptr},  // list box
    {99, "AXGroup", nullptr},  // grouping
    {100, "AXImage", nullptr},  // image map
    {101, "AXGroup", nullptr},  // notification
    {102, "AXGroup", nullptr},  // info bar
    {103, "AXLevelIndicator", nullptr},  // level bar
    {104, "AXGroup", nullptr},  // title bar
    {105, "AXGroup", nullptr},  // block quote
    {109, "AXGroup", nullptr},  // article
    {110, "AXGroup", nullptr},  // landmark
    {111, "AXGroup", nullptr},  // log
    {114, "AXGroup", nullptr},  // rating
    {115, "AXGroup", nullptr},  // timer
    {116, "AXStaticText", nullptr},  // static
    {129, "AXMenuButton", nullptr},  // push button with a menu
};

// Roles whose answer depends on the states.
constexpr std::uint32_t kRoleComboBox = 11, kRoleText = 61, kRoleEntry = 79, kRoleParagraph = 73, kRoleTextDocument = 94;

}  // namespace atspiroles

AtSpiAXRole atSpiAXRole(std::uint32_t atspiRole, std::uint64_t states)
{
    using atspiroles::Entry;
    using atspiroles::kTable;
    using namespace atspiroles;
    const bool multiLine = AtSpiState::has(states, AtSpiState::multiLine);
    const bool editable = AtSpiState::has(states, AtSpiState::editable);
    switch (atspiRole) {
    case kRoleText:  // a text without the single-line state spans lines only when it says so
        return {multiLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField"), {}};
    case kRoleEntry: return {multiLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField"), {}};
    case kRoleComboBox:  // a combo box one types into, or a pop-up list of choices
        return {editable ? QStringLiteral("AXComboBox") : QStringLiteral("AXPopUpButton"), {}};
    case kRoleParagraph:  // the paragraphs of a text document are where its text is edited
        return {editable ? QStringLiteral("AXTextArea") : QStringLiteral("AXGroup"), {}};
    case kRoleTextDocument: return {editable ? QStringLiteral("AXTextArea") : QStringLiteral("AXWebArea"), {}};
    default: break;
    }
    for (const Entry& e : kTable)
        if (e.atspi == atspiRole) return {QString::fromLatin1(e.role), e.subrole ? QString::fromLatin1(e.subrole) : QString()};
    return {QStringLiteral("AXUnknown"), {}};
}

bool atSpiRoleDependsOnStates(std::uint32_t atspiRole)
{
    using namespace atspiroles;
    return atspiRole == kRoleText || atspiRole == kRoleEntry || atspiRole == kRoleComboBox || atspiRole == kRoleParagraph
           || atspiRole == kRoleTextDocument;
}
