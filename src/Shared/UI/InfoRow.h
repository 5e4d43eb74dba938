#pragma once

#include <QWidget>

class QLabel;

// An information row without a control: the symbol in the secondary colour in an 18-point column,
// 10 points before the title over the detail (2 points apart; the detail in the callout style
// and the secondary colour, wrapping onto further lines). The symbol sits on the title's first line.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(const QString& symbol, const QString& title, const QString& detail, QWidget* parent = nullptr);

    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QString m_symbolName;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_detail;
};
