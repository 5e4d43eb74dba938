#pragma once

#include "Settings/SearchableForm.h"

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;

// A row that explains one state: a symbol at 15 points in a 22-point column, the title over a
// detail in the callout style and the secondary colour that wraps onto as many lines as it needs,
// a space of at least 12 points, then the trailing content, all vertically centred, 12 apart.
class SymbolDetailRow : public SettingsFormRow {
    Q_OBJECT
public:
    SymbolDetailRow(const QString& title, const QString& detail, QWidget* parent = nullptr);

    void setSymbol(const QString& name, const QColor& color);
    void setDetail(const QString& detail);
    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }

    // The green checkmark with its text in the callout style ("已授权", "没有冲突").
    static QWidget* greenMark(const QString& text, QWidget* parent);

protected:
    // Adds content at the trailing end, after what was added before.
    void addTrailing(QWidget* widget);

private:
    QHBoxLayout* m_row;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_detail;
};
