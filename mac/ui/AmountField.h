#pragma once

#include "models/NumberFormat.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QValidator;

// Every field of an amount, a rate or hours: it takes only what it can read (digits, one
// decimal point, commas between groups of three, its currency symbol first), and a notice
// beside it says when a key was refused or the text it holds cannot be read.
class AmountField final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AmountField)

public:
    // Binds edit and makes its notice, hidden until there is something to say; the caller places
    // the notice beside the field. The notice's object name is the edit's with "Notice" after it.
    // It takes up to `decimals` decimals (NumberFormat::amountDecimals unless it shows finer
    // figures it was given).
    static AmountField* attach(QLineEdit* edit, const QString& symbol = {},
                               int decimals = NumberFormat::amountDecimals);
    // The binding of an edit attach() bound, else null.
    static AmountField* of(const QLineEdit* edit);
    ~AmountField() override;

    QLabel* notice() const;
    void setSymbol(const QString& symbol);
    // The amount the field holds, none while it cannot be read.
    std::optional<double> value() const;

    // What the notice says of a refused key, and of a text that cannot be read.
    static QString refusedKeyText();
    static QString unreadableText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AmountField(QLineEdit* edit, const QString& symbol, int decimals);
    bool blank() const;
    void say(const QString& text);
    void sayIfUnreadable();
    void textChanged();

    QLineEdit* m_edit;
    // The notice lies beside the field, not in it, and may go first as their form is rebuilt.
    QPointer<QLabel> m_notice;
    QValidator* m_validator;
    QString m_symbol;
    int m_decimals;
};
