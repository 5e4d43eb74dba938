// Typing Chinese through an input method into the search fields of the file search panel and the
// clipboard panel: the test plays the input method's part on the field itself (committed "a", the
// marked "zhong", then "中" committed over it) while the panel lays itself out again and refreshes
// its list, and checks that the marked text and the focus survive and the query follows only the
// committed text.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestTextInput.h"
#include "Clipboard/Controller/ClipboardController.h"
#include "Clipboard/Panel/ClipboardPanel.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/Localization.h"

#include <QApplication>
#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace {

// One of the two panels under test.
struct CompositionVariant {
    QString name;
    std::function<bool()> available;
    std::function<void()> show;
    std::function<bool()> ready;  // created and visible
    std::function<QString()> query;
    std::function<void()> hide;
    // Done while the composition is in progress, after the resize.
    std::function<void()> duringComposition;
};

}  // namespace

void SelfTest::compositionTest(Next done)
{
    say(L("— 搜索面板中文组字（x64）"));
    FileSearch* files = fileSearch();
    ClipboardController* clipboard = m_clipboard;

    std::vector<CompositionVariant> variants;
    variants.push_back(CompositionVariant{
        L("文件搜索"),
        [files] { return files && files->isBuilt(); },
        [files] { files->show(ClipboardController::pointerLocation()); },
        [files] { return files->panelLoaded() && files->panelVisible(); },
        [files] { return files->query(); },
        [files] { files->hide(); },
        {},
    });
    variants.push_back(CompositionVariant{
        L("剪贴板搜索"),
        [clipboard] { return clipboard != nullptr; },
        [clipboard] { clipboard->show(std::nullopt, ClipboardController::pointerLocation()); },
        [clipboard] { return clipboard->panelLoaded() && clipboard->panel().isVisible(); },
        [clipboard] { return clipboard->model().query(); },
        [clipboard] { clipboard->hide(); },
        [clipboard] {
            ClipboardCapture capture;
            capture.kind = ClipboardItem::Kind::text;
            capture.text = QStringLiteral("a sample");
            capture.fingerprint = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            clipboard->store().add(capture, 20, 0, false, currentScheduler().wallNow());
        },
    });

    struct Under {
        QPointer<QWidget> window;
        QPointer<QWidget> field;
        QRect frame;
    };
    auto variantSteps = [this](CompositionVariant variant) {
        auto under = std::make_shared<Under>();
        auto input = [under] { return SelfTestTextInput::of(under->field.data()); };
        return Step([this, variant, under, input](Next next) {
            if (!variant.available()) {
                say(L("跳过：这个版本还不包含%@", variant.name));
                return next();
            }
            variant.show();
            auto ready = [variant] {
                QWidget* key = QApplication::activeWindow();
                return key && SelfTestTextInput::focused(key) && variant.ready();
            };
            waitUntil(4, ready, [this, variant, under, input, next = std::move(next)](bool ok) {
                if (!ok) {
                    fail(variant.name, L("未取得搜索输入框"));
                    return next();
                }
                QWidget* key = QApplication::activeWindow();
                under->window = key;
                under->field = SelfTestTextInput::focused(key)->widget();
                auto field = input();
                field->insertText(QStringLiteral("a"));
                field->setMarkedText(QStringLiteral("zhong"), {5, 0});
                under->frame = key->geometry();
                // One point narrower: the panel lays itself out again during the composition.
                key->resize(under->frame.width() - 1, under->frame.height());
                if (variant.duringComposition) variant.duringComposition();
                sleep(200, [this, variant, under, input, next] {
                    auto field = input();
                    const bool kept = field && under->window && under->window->focusWidget() == under->field.data()
                                      && field->hasMarkedText() && field->content() == QStringLiteral("azhong")
                                      && variant.query() == QStringLiteral("a");
                    check(variant.name + L("：刷新期间保留组字和焦点"), kept, QString());
                    if (field) field->insertText(QStringLiteral("中"), field->markedRange());
                    sleep(100, [this, variant, under, input, next] {
                        auto field = input();
                        check(variant.name + L("：确认汉字后按已上屏内容搜索"),
                              field && !field->hasMarkedText() && variant.query() == QStringLiteral("a中"), QString());
                        if (under->window) under->window->setGeometry(under->frame);
                        variant.hide();
                        next();
                    });
                });
            });
        });
    };

    std::vector<Step> steps;
    for (const CompositionVariant& variant : variants) steps.push_back(variantSteps(variant));
    sequence(std::move(steps), [this, files, clipboard, done = std::move(done)] {
        if (files && files->isBuilt()) files->hide();
        if (clipboard) clipboard->hide();
        removeHistoryFolder();
        done();
    });
}
