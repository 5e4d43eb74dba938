#include "Platform/Sim/SimFileDialogApplication.h"

#include "Platform/Sim/SimWorld.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace SimFileDialogBehaviour {

// The dialogs' own key table (Mac key codes), apart from the program's.
enum : std::uint16_t { keyG = 5, keyReturn = 36, keyEscape = 53 };
constexpr EventFlags shiftFlag = 0x20000, controlFlag = 0x40000, optionFlag = 0x80000, commandFlag = 0x100000;

const QString identifierAttr = QStringLiteral("AXIdentifier");
const QString valueAttr = QStringLiteral("AXValue");
const QString selectedAttr = QStringLiteral("AXSelected");
const QString rowsAttr = QStringLiteral("AXRows");
const QString sheetsAttr = QStringLiteral("AXSheets");
const QString childrenAttr = QStringLiteral("AXChildren");
const QString focusedWindowAttr = QStringLiteral("AXFocusedWindow");

QString textOf(const std::optional<AXAnyValue>& value) { return value && value->string() ? *value->string() : QString(); }

// A typed path without its trailing separator ("/" stays).
QString withoutTrailingSeparator(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

}  // namespace SimFileDialogBehaviour

namespace FD = SimFileDialogBehaviour;

// The process that draws a dialog's content for its application: keys it receives act on the dialog.
class SimFileDialogApplication::PanelService final : public SimApplication {
public:
    using SimApplication::SimApplication;
    void setOwner(int pid) { m_owner = pid; }
    void handle(const Event& event) override
    {
        if (event.type() != EventType::keyDown) return;
        if (auto owner = std::dynamic_pointer_cast<SimFileDialogApplication>(m_world.application(m_owner)))
            owner->dialogKey(event);
    }

private:
    std::atomic<int> m_owner{0};
};

SimFileDialogApplication::SimFileDialogApplication(SimWorld& world, SimDesktop::Application record)
    : SimTextApplication(world, std::move(record))
{
    const Rect frame(120, 90, 900, 640);
    m_document = addWindow(frame, QStringLiteral("Untitled"));
    world.accessibility.setAttribute(m_document, FD::sheetsAttr, AXAnyValue::Array{});
    m_textArea = world.accessibility.addTextField(m_document,
                                                  Rect(frame.minX(), frame.minY() + SimEventSystem::titleBarHeight, frame.width(),
                                                       frame.height() - SimEventSystem::titleBarHeight),
                                                  QString(), QStringLiteral("AXTextArea"));
    world.accessibility.focus(m_textArea);
    // Writes through accessibility into the go-to field update the suggestions as typing does.
    m_writes = world.accessibility.addWriteObserver([this](const AXUIElement& element, const QString& attribute) {
        std::lock_guard guard(m_mutex);
        if (m_field && element == *m_field && attribute == FD::valueAttr) scheduleSuggestions();
    });
}

SimFileDialogApplication::~SimFileDialogApplication()
{
    m_writes.cancel();
    m_lifetime.end();
    if (m_service) m_world.desktop->terminate(m_service->pid());
}

std::optional<AXUIElement> SimFileDialogApplication::field() const
{
    std::lock_guard guard(m_mutex);
    if (m_sheet) return m_field;
    if (m_dialog) return std::nullopt;
    return m_textArea;
}

void SimFileDialogApplication::setBehaviour(const Behaviour& behaviour)
{
    std::lock_guard guard(m_mutex);
    m_behaviour = behaviour;
}

void SimFileDialogApplication::setResponseDelay(Duration delay) { m_world.accessibility.setResponseDelay(pid(), delay); }

void SimFileDialogApplication::handle(const Event& event)
{
    if (event.type() != EventType::keyDown) return;
    std::lock_guard guard(m_mutex);
    if (!m_dialog) {
        SimTextApplication::handle(event);
        return;
    }
    // The panel service's view takes no keys from the application's own process.
    if (m_service) return;
    dialogKey(event);
}

void SimFileDialogApplication::dialogKey(const Event& event)
{
    std::lock_guard guard(m_mutex);
    if (!m_dialog) return;
    const std::uint16_t key = event.keyCode();
    const EventFlags held = event.flags() & (FD::shiftFlag | FD::controlFlag | FD::optionFlag | FD::commandFlag);
    if (!m_sheet) {
        if (key == FD::keyG && held == (FD::commandFlag | FD::shiftFlag)) openGoToSheet();
        return;
    }
    if (held == 0 && key == FD::keyEscape) {
        closeGoToSheet();
        return;
    }
    if (held == 0 && key == FD::keyReturn) {
        SimAccessibility& ax = m_world.accessibility;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const auto selected = ax.attribute(m_rows[i], FD::selectedAttr);
            if (selected && selected->boolean() && *selected->boolean()) {
                showFolder(m_rowPaths[i]);
                closeGoToSheet();
                return;
            }
        }
        const QString typed = FD::withoutTrailingSeparator(FD::textOf(ax.attribute(*m_field, FD::valueAttr)));
        if (typed.startsWith(QLatin1Char('/')) && QFileInfo(typed).isDir()) {
            showFolder(typed);
            closeGoToSheet();
        }
        return;
    }
    const QString before = FD::textOf(m_world.accessibility.attribute(*m_field, FD::valueAttr));
    SimTextApplication::handle(event);
    if (FD::textOf(m_world.accessibility.attribute(*m_field, FD::valueAttr)) != before) scheduleSuggestions();
}

void SimFileDialogApplication::openGoToSheet()
{
    if (m_behaviour.frontOnGoTo) {
        const int front = *m_behaviour.frontOnGoTo;
        m_world.scheduler.schedule(Duration::zero(),
                                   m_lifetime.guard([desktop = m_world.desktop, front] { desktop->activate(front); }));
    }
    if (m_behaviour.quitsOnGoTo) {
        const int self = pid();
        m_world.scheduler.schedule(Duration::zero(),
                                   m_lifetime.guard([desktop = m_world.desktop, self] { desktop->terminate(self); }));
    }
    if (!m_behaviour.sheetAppears) return;
    SimAccessibility& ax = m_world.accessibility;
    m_sheet = ax.addElement(*m_dialog, QStringLiteral("AXSheet"), {{FD::identifierAttr, QStringLiteral("GoToWindow")}});
    m_field = ax.addTextField(*m_sheet, Rect(300, 200, 420, 22), QString());
    ax.setAttribute(*m_field, FD::identifierAttr, QStringLiteral("PathTextField"));
    const AXUIElement scroll = ax.addElement(*m_sheet, QStringLiteral("AXScrollArea"));
    m_table = ax.addElement(scroll, QStringLiteral("AXTable"), {{FD::rowsAttr, AXAnyValue::Array{}}});
    m_rows.clear();
    m_rowPaths.clear();
    ax.focus(*m_field);
    // The sheet is a window of its own to accessibility: the focused one while it is open.
    ax.setAttribute(element(), FD::focusedWindowAttr, *m_sheet);
}

void SimFileDialogApplication::closeGoToSheet()
{
    if (!m_sheet) return;
    ++m_suggestionGeneration;
    m_world.accessibility.removeElement(*m_sheet);
    m_sheet.reset();
    m_field.reset();
    m_table.reset();
    m_rows.clear();
    m_rowPaths.clear();
    focusDialogContent();
}

void SimFileDialogApplication::focusDialogContent()
{
    if (m_content) m_world.accessibility.focus(*m_content);
}

void SimFileDialogApplication::showFolder(const QString& folder)
{
    m_folder = QDir::cleanPath(folder);
    if (m_folderObserver) m_folderObserver(m_folder);
}

void SimFileDialogApplication::setFolderObserver(std::function<void(const QString&)> observer)
{
    std::lock_guard guard(m_mutex);
    m_folderObserver = std::move(observer);
}

void SimFileDialogApplication::scheduleSuggestions()
{
    const std::uint64_t generation = ++m_suggestionGeneration;
    m_world.scheduler.schedule(m_behaviour.suggestionDelay,
                               m_lifetime.guard([this, generation] { listSuggestions(generation); }));
}

void SimFileDialogApplication::listSuggestions(std::uint64_t generation)
{
    std::lock_guard guard(m_mutex);
    if (generation != m_suggestionGeneration || !m_field || !m_table) return;
    SimAccessibility& ax = m_world.accessibility;
    for (const AXUIElement& row : m_rows) ax.removeElement(row);
    m_rows.clear();
    m_rowPaths.clear();

    const QString typed = FD::textOf(ax.attribute(*m_field, FD::valueAttr));
    std::vector<QString> paths;
    std::optional<std::size_t> exact;
    if (typed.startsWith(QLatin1Char('/'))) {
        const QString path = FD::withoutTrailingSeparator(typed);
        const QFileInfo info(path);
        const QString name = info.fileName();
        const QDir parent(info.path());
        const auto siblings = parent.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& sibling : siblings)
            if (sibling.fileName() != name && sibling.fileName().startsWith(name, Qt::CaseInsensitive))
                paths.push_back(QDir::cleanPath(sibling.absoluteFilePath()));
        if (!name.isEmpty() && info.isDir()) {
            exact = std::min<std::size_t>(std::size_t(std::max(0, m_behaviour.leadingRows)), paths.size());
            paths.insert(paths.begin() + std::ptrdiff_t(*exact), path);
        }
    }
    if (paths.size() > std::size_t(std::max(0, m_behaviour.maxRows))) paths.resize(std::size_t(std::max(0, m_behaviour.maxRows)));

    AXAnyValue::Array listed;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const bool selected = exact == i && m_behaviour.rowsSelect;
        const AXUIElement row = ax.addElement(*m_table, QStringLiteral("AXRow"), {{FD::selectedAttr, selected}});
        const AXUIElement cell = ax.addElement(row, QStringLiteral("AXCell"), {{FD::identifierAttr, paths[i]}});
        ax.addElement(cell, QStringLiteral("AXStaticText"), {{FD::valueAttr, QFileInfo(paths[i]).fileName()}});
        m_rows.push_back(row);
        m_rowPaths.push_back(paths[i]);
        listed.push_back(row);
    }
    ax.setAttribute(*m_table, FD::rowsAttr, listed);
}

void SimFileDialogApplication::showDialog(Kind kind, Presentation presentation, const QString& folder, bool panelService)
{
    closeDialog();
    std::lock_guard guard(m_mutex);
    SimAccessibility& ax = m_world.accessibility;
    const QString identifier = kind == Kind::open ? QStringLiteral("open-panel") : QStringLiteral("save-panel");
    if (presentation == Presentation::window) {
        m_dialog = ax.addWindow(pid(), Rect(200, 140, 760, 480),
                                kind == Kind::open ? QStringLiteral("Open") : QStringLiteral("Save"));
        ax.setAttribute(*m_dialog, FD::identifierAttr, identifier);
        ax.setAttribute(*m_dialog, QStringLiteral("AXSubrole"), QStringLiteral("AXDialog"));
    } else {
        m_dialog = ax.addElement(m_document, QStringLiteral("AXSheet"), {{FD::identifierAttr, identifier}});
        ax.setAttribute(m_document, FD::sheetsAttr,
                        presentation == Presentation::sheet ? AXAnyValue::Array{*m_dialog} : AXAnyValue::Array{});
    }
    const AXUIElement split = ax.addElement(*m_dialog, QStringLiteral("AXSplitGroup"));
    const AXUIElement sidebar = ax.addElement(split, QStringLiteral("AXScrollArea"));
    AXUIElement splitter;
    if (panelService) {
        auto service = m_world.launch<PanelService>(QStringLiteral("com.apple.appkit.xpc.openAndSavePanelService"),
                                                    QStringLiteral("Open and Save Panel Service"));
        service->setOwner(pid());
        m_service = service;
        splitter = ax.addElement(service->element(), QStringLiteral("AXSplitter"));
    } else {
        splitter = ax.addElement(split, QStringLiteral("AXSplitter"));
    }
    const AXUIElement browser = ax.addElement(split, QStringLiteral("AXBrowser"));
    if (panelService) ax.setAttribute(split, FD::childrenAttr, AXAnyValue::Array{sidebar, splitter, browser});
    m_content = browser;
    if (kind == Kind::save) {
        m_content = ax.addTextField(*m_dialog, Rect(260, 180, 300, 22), QStringLiteral("Untitled"));
        ax.setAttribute(*m_content, FD::identifierAttr, QStringLiteral("saveAsNameTextField"));
    }
    m_folder = QDir::cleanPath(folder);
    focusDialogContent();
}

void SimFileDialogApplication::closeDialog()
{
    std::shared_ptr<PanelService> service;
    {
        std::lock_guard guard(m_mutex);
        if (!m_dialog) return;
        closeGoToSheet();
        m_world.accessibility.removeElement(*m_dialog);
        m_world.accessibility.setAttribute(m_document, FD::sheetsAttr, AXAnyValue::Array{});
        m_dialog.reset();
        m_content.reset();
        m_folder.clear();
        service = std::move(m_service);
        m_world.accessibility.focus(m_textArea);
    }
    if (service) m_world.desktop->terminate(service->pid());
}

QString SimFileDialogApplication::shownFolder() const
{
    std::lock_guard guard(m_mutex);
    return m_folder;
}

std::optional<AXUIElement> SimFileDialogApplication::dialog() const
{
    std::lock_guard guard(m_mutex);
    return m_dialog;
}

std::optional<AXUIElement> SimFileDialogApplication::goToSheet() const
{
    std::lock_guard guard(m_mutex);
    return m_sheet;
}

std::optional<AXUIElement> SimFileDialogApplication::pathField() const
{
    std::lock_guard guard(m_mutex);
    return m_field;
}

std::optional<int> SimFileDialogApplication::panelServicePID() const
{
    std::lock_guard guard(m_mutex);
    return m_service ? std::optional<int>(m_service->pid()) : std::nullopt;
}
