#pragma once

#include "Base/Published.h"
#include "Shared/UI/SearchField.h"

#include <QPointer>

#include <functional>

class SettingsSelection;

// The sidebar's search field: its text is the selection's query both ways, without loops and
// without breaking an input method's composition. Return submits and Escape empties the query,
// both left to the input method while it composes. The warm variant has no frame or background.
class SettingsSearchField : public SearchFieldView {
    Q_OBJECT
public:
    static constexpr double fieldHeight = 26;

    SettingsSearchField(SettingsSelection& selection, bool warm, std::function<void()> onSubmit, QWidget* parent = nullptr);
    ~SettingsSearchField() override;

    // The newest field, while it exists.
    static SettingsSearchField* current();

    bool warm() const { return m_warm; }
    void setWarm(bool warm);
    // Brings the field in line with the selection's query (the view's update).
    void render();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SearchField description() const;

    SettingsSelection& m_selection;
    bool m_warm;
    std::function<void()> m_onSubmit;
    Published<QString>::Subscription m_query;
};
