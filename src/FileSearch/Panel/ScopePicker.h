#pragma once

#include "FileSearch/Panel/FileSearchScope.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class HoverReader;
class QHBoxLayout;

// The row of scope buttons in the search panel's input row: one button per scope on offer, the
// selected one underlined, labelled with full titles, short titles or symbols. It keeps no state
// besides each button's hover; a click is reported through `choose`, also for the selected scope.
class ScopePicker : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { fullTitles, shortTitles, icons };

    // One button's label: its text (empty for a symbol), symbol name (empty for a text) and side
    // padding.
    struct Label {
        QString text;
        QString symbol;
        int padding = 0;
        bool operator==(const Label&) const = default;
    };

    explicit ScopePicker(QWidget* parent = nullptr);

    // A new description; buttons are added or removed only when the scopes on offer change.
    void update(FileSearchScope selection, std::vector<FileSearchScope> scopes, bool inFolder, Presentation presentation,
                std::function<void(FileSearchScope)> choose);
    using QWidget::update;

    FileSearchScope selection() const { return m_selection; }
    const std::vector<FileSearchScope>& scopes() const { return m_scopes; }
    bool inFolder() const { return m_inFolder; }
    Presentation presentation() const { return m_presentation; }

    // The label of a scope's button in the current presentation.
    Label label(FileSearchScope scope, const QString& title) const;

    // The button of a scope (tests and accessibility); null when it is not on offer.
    QAbstractButton* button(FileSearchScope scope) const;

private:
    class ScopeButton;

    FileSearchScope m_selection;
    std::vector<FileSearchScope> m_scopes;
    bool m_inFolder = false;
    Presentation m_presentation = Presentation::fullTitles;
    std::function<void(FileSearchScope)> m_choose;
    QHBoxLayout* m_row;
    std::vector<ScopeButton*> m_buttons;
};
