#include "FileSearch/Places/FinderSearchFolder.h"

#include "Platform/Accessibility.h"
#include "Platform/RunningApplication.h"
#include "Platform/Workspace.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/AppleEvents.h"
#include "Platform/Permissions.h"
#include "Shared/Text.h"
#include "Shared/Window/AXElement.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString identifierKey = QStringLiteral("AXIdentifier");

// The standardized form of a path: "." and ".." resolved, no trailing separator.
QString standardized(const QString& path) { return QDir::cleanPath(path); }

// The last component of a path ("/" for the root).
QString lastPathComponent(const QString& path)
{
    const QString clean = standardized(path);
    const QString name = QFileInfo(clean).fileName();
    return name.isEmpty() ? clean : name;
}

bool isFileView(const QString& identifier)
{
    return identifier == QLatin1String("ListView") || identifier == QLatin1String("IconView")
           || identifier == QLatin1String("GalleryView");
}

}  // namespace

std::optional<FinderSearchFolder> FinderSearchFolder::current()
{
    const Workspace& workspace = Workspace::current();
    const auto front = workspace.frontmostApplication();
    if (!front || !workspace.isFileManager(*front)) return std::nullopt;
    return read(*front, false);
}

std::optional<FinderSearchFolder> FinderSearchFolder::forFileDialog()
{
    const Workspace& workspace = Workspace::current();
    for (const Workspace::RunningApplication& application : workspace.runningApplications())
        if (workspace.isFileManager(application)) return read(application, true);
    return std::nullopt;
}

std::optional<FinderSearchFolder> FinderSearchFolder::read(const Workspace::RunningApplication& finder, bool background)
{
    if (!SystemPermissions::current().isProcessTrusted(false)) return std::nullopt;
    const AXUIElement app = Accessibility::current().application(finder.pid);
    app.setMessagingTimeout(applicationTimeout);
    std::optional<AXUIElement> window;
    if (background) window = AX::axElement(app, QStringLiteral("AXMainWindow"));
    if (!window) window = AX::axElement(app, QStringLiteral("AXFocusedWindow"));
    if (!window) return std::nullopt;
    window->setMessagingTimeout(applicationTimeout);
    if (AX::value<QString>(*window, identifierKey) != windowIdentifier) return std::nullopt;
    const auto title = AX::value<QString>(*window, QStringLiteral("AXTitle"));
    if (!title || title->isEmpty()) return std::nullopt;

    // The window's document.
    if (const auto document = AX::value<QString>(*window, QStringLiteral("AXDocument"))) {
        const QUrl url(*document);
        if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
            return FinderSearchFolder{standardized(url.toLocalFile()), *title, std::nullopt};
    }

    std::optional<std::uint32_t> number;
    if (background) {
        window->setMessagingTimeout(windowNumberTimeout);
        std::uint32_t n = 0;
        if (Accessibility::current().windowNumber(*window, n) == AXError::success && n != 0) number = n;
    }
    const FinderSearchFolder withoutPath{std::nullopt, *title, number};

    // The items of the focused file view.
    const auto focused = AX::axElement(app, QStringLiteral("AXFocusedUIElement"));
    if (!focused) return withoutPath;
    focused->setMessagingTimeout(focusedElementTimeout);
    if (background && AX::axElement(*focused, QStringLiteral("AXWindow")) != window) return withoutPath;
    bool fileView = false;
    bool isList = false;
    if (const auto identifier = AX::value<QString>(*focused, identifierKey)) {
        fileView = isFileView(*identifier);
    } else {
        isList = fileView = AX::value<QString>(*focused, QStringLiteral("AXRole")) == QStringLiteral("AXList");
    }
    if (!fileView) return withoutPath;
    const ItemSearch search{currentScheduler().uptime() + itemSearchBudget, *title, isList};
    return FinderSearchFolder{folder(*focused, 0, search), *title, number};
}

std::optional<QString> FinderSearchFolder::folder(const AXUIElement& element, int depth, const ItemSearch& search)
{
    if (currentScheduler().uptime() >= search.deadline) return std::nullopt;
    element.setMessagingTimeout(itemTimeout);
    if (const auto url = AX::value<QUrl>(element, QStringLiteral("AXURL")); url && url->isLocalFile()) {
        const QString item = url->toLocalFile();
        if (!item.isEmpty()) {
            const QString parent = QFileInfo(standardized(item)).path();
            // The item lies in the shown folder.
            if (Text::equal(lastPathComponent(parent), search.title)) return standardized(parent);
            // In a list, the shown folder may itself be one of the items.
            if (search.isList && item.endsWith(QLatin1Char('/')) && Text::equal(lastPathComponent(item), search.title))
                return standardized(item);
        }
    }
    if (depth > itemSearchMaxDepth) return std::nullopt;
    const std::vector<AXUIElement> children = AX::axElements(element, QStringLiteral("AXChildren"));
    const std::size_t read = std::min(children.size(), std::size_t(childrenPerElement));
    for (std::size_t i = 0; i < read; ++i)
        if (auto found = folder(children[i], depth + 1, search)) return found;
    return std::nullopt;
}

std::optional<AEDescriptor> FinderSearchFolder::object(FourCharCode want, FourCharCode form, const AEDescriptor& key,
                                                       const AEDescriptor& container)
{
    const AEDescriptor record = AEDescriptor::record({{AEKeyword::want, AEDescriptor::typeCode(want)},
                                                      {AEKeyword::form, AEDescriptor::enumerated(form)},
                                                      {AEKeyword::seld, key},
                                                      {AEKeyword::from, container}});
    return record.coerced(AEType::objectSpecifier);
}

FinderSearchFolder::WindowURL FinderSearchFolder::windowURL(std::uint32_t windowID, bool requestPermission)
{
    AppleEvents& events = AppleEvents::current();
    constexpr FourCharCode coreSuite = fourCharCode("core"), getData = fourCharCode("getd");
    const int permission = events.determinePermissionToAutomateTarget(finderBundleID, coreSuite, getData, requestPermission);
    if (permission != AEStatus::noErr) return {std::nullopt, OSStatusError{permission}};

    const auto window = object(fourCharCode("cwin"), fourCharCode("ID  "), AEDescriptor::integer(std::int32_t(windowID)),
                               AEDescriptor::null());
    if (!window) return {};
    const auto target = object(fourCharCode("prop"), fourCharCode("prop"), AEDescriptor::typeCode(fourCharCode("fvtg")), *window);
    if (!target) return {};
    const auto url = object(fourCharCode("prop"), fourCharCode("prop"), AEDescriptor::typeCode(fourCharCode("pURL")), *target);
    if (!url) return {};

    AppleEvent event;
    event.eventClass = coreSuite;
    event.eventID = getData;
    event.targetBundleID = finderBundleID;
    event.returnID = -1;
    event.transactionID = 0;
    event.setParameter(AEKeyword::directObject, *url);
    const AppleEventReply reply = events.send(event, appleEventSendMode, appleEventTimeout);
    if (reply.status != AEStatus::noErr) return {std::nullopt, OSStatusError{reply.status}};
    const AEDescriptor* direct = reply.parameter(AEKeyword::directObject);
    const auto text = direct ? direct->textValue() : std::nullopt;
    if (!text) return {};
    const QUrl answer(*text);
    if (!answer.isValid() || !answer.isLocalFile()) return {};
    return {answer, std::nullopt};
}
