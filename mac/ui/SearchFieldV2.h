#pragma once

#include <QWidget>

class QAbstractButton;
class QLineEdit;

// A search box bound to a text the owner keeps: typing writes it, the clear button empties it.
class SearchFieldV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchFieldV2)

public:
    explicit SearchFieldV2(const QString& placeholder, QWidget* parent = nullptr);
    ~SearchFieldV2() override;

    QString text() const;
    // Changes the text without a signal when it is already the same.
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);

    QLineEdit* lineEdit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit;
    QAbstractButton* m_clear;
    QWidget* m_icon;
};
