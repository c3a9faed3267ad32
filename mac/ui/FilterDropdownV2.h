#pragma once

#include <QAbstractButton>
#include <QStringList>

#include <optional>

class QMenu;

// A filter capsule that opens a menu: the clear item (selects none), a divider, then one
// item per option. The menu marks no current choice; the owner words the label.
class FilterDropdownV2 final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterDropdownV2)

public:
    FilterDropdownV2(const QString& label, bool isActive, const QStringList& options,
                     const QString& clearLabel, QWidget* parent = nullptr);
    ~FilterDropdownV2() override;

    void setLabel(const QString& label);
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    QStringList options() const { return m_options; }
    void setOptions(const QStringList& options);
    void setClearLabel(const QString& clearLabel);

    // The menu that a click pops up; rebuilt whenever the options change.
    QMenu* menu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // An item of the menu was picked: an option, or nullopt for the clear item.
    void selected(const std::optional<QString>& option);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();
    void popUp();

    bool m_isActive;
    QStringList m_options;
    QString m_clearLabel;
    QMenu* m_menu;
};
