#pragma once

#include "Base/ObserverList.h"

#include <QWidget>

#include <vector>

class FileSearchModel;
class QLineEdit;

// A stand-in for the search panel's root view until the real one is wired: a rounded card with the
// grip and one search field bound to the model's query; it takes the keyboard on each new focus
// token. It fills the panel and never sizes it.
class FileSearchViewStandIn final : public QWidget {
public:
    explicit FileSearchViewStandIn(FileSearchModel& model, QWidget* parent = nullptr);
    ~FileSearchViewStandIn() override;

    QLineEdit& searchField() { return *m_field; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileSearchModel& m_model;
    QLineEdit* m_field;
    std::vector<Subscription> m_subscriptions;
};
