#pragma once

#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QUuid>

#include <optional>

class Clock;
class ClientStore;
class ProjectStore;
class QLabel;
class QMenu;

// The field look of picker labels and quick-create fields: 10 by 8 points of inset on a
// rounded fill with a hairline outline.
namespace PickerChrome {
inline constexpr int horizontalInset = 10;
inline constexpr int verticalInset = 8;
ThemeColor fill();
ThemeColor outline();
void paint(QPainter& painter, const QRectF& rect, const QWidget* widget);
} // namespace PickerChrome

// A single-line field in the picker look.
class PickerLineEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PickerLineEdit)

public:
    explicit PickerLineEdit(const QString& placeholder, QWidget* parent = nullptr);
    ~PickerLineEdit() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
};

// The small sheet that names a new client or project. It asks for the creation through
// createRequested; its owner answers with accept() or refuse(). Closing it otherwise asks
// for nothing.
class MacQuickCreateSheet final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacQuickCreateSheet)

public:
    MacQuickCreateSheet(const QString& title, const QString& nameLabel,
                        const QString& namePlaceholder,
                        const std::optional<QString>& secondaryLabel,
                        const QString& secondaryPlaceholder, QWidget* parent = nullptr);
    ~MacQuickCreateSheet() override;

    bool canCreate() const;
    // The owner could not create the record: says why and stays open.
    void refuse(const QString& message);

signals:
    void createRequested(const QString& name, const std::optional<QString>& secondary);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void create();
    void refreshCreateButton();

    PickerLineEdit* m_name = nullptr;
    PickerLineEdit* m_secondary = nullptr;
    QAbstractButton* m_create = nullptr;
    QLabel* m_error = nullptr;
};

// The shared label of both pickers: optional symbol, text, spacer and chevron, in the field
// look. A click opens the menu, rebuilt from the store at each opening.
class PickerMenuButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PickerMenuButton)

public:
    ~PickerMenuButton() override;

    QMenu* menu() const { return m_menu; }
    MacQuickCreateSheet* quickCreateSheet() const { return m_sheet; }
    // What the label shows now, and whether it is drawn as a chosen value.
    virtual QString labelText() const = 0;
    virtual bool hasValue() const = 0;
    bool labelIsPrimary() const;
    QColor labelTextColor() const;
    QColor iconColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    PickerMenuButton(bool allowNone, const std::optional<QString>& icon, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    virtual void fillMenu(QMenu& menu) = 0;
    virtual MacQuickCreateSheet* makeSheet() = 0;
    void openSheet();

    bool m_allowNone;

private:
    void openMenu();

    std::optional<QString> m_icon;
    QPointer<QMenu> m_menu;
    QPointer<MacQuickCreateSheet> m_sheet;
};

// Chooses a client by id, or makes one on the spot.
class MacClientPickerMenu final : public PickerMenuButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacClientPickerMenu)

public:
    MacClientPickerMenu(ClientStore& clients, const Clock& clock, bool allowNone,
                        const std::optional<QString>& icon = std::nullopt,
                        QWidget* parent = nullptr);
    ~MacClientPickerMenu() override;

    const std::optional<QUuid>& selectedClientId() const { return m_selected; }
    // The caller's value; emits nothing.
    void setSelectedClientId(const std::optional<QUuid>& id);

    QString labelText() const override;
    bool hasValue() const override { return m_selected.has_value(); }

signals:
    // The user chose an entry or created a client.
    void selectedClientIdChanged(const std::optional<QUuid>& id);

protected:
    void fillMenu(QMenu& menu) override;
    MacQuickCreateSheet* makeSheet() override;

private:
    void choose(const std::optional<QUuid>& id);

    ClientStore& m_clients;
    const Clock& m_clock;
    std::optional<QUuid> m_selected;
};

// Chooses a project by name, or makes one on the spot.
class MacProjectPickerMenu final : public PickerMenuButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacProjectPickerMenu)

public:
    MacProjectPickerMenu(ProjectStore& projects, const Clock& clock, bool allowNone,
                         const std::optional<QString>& icon = std::nullopt,
                         QWidget* parent = nullptr);
    ~MacProjectPickerMenu() override;

    const std::optional<QString>& selectedProject() const { return m_selected; }
    void setSelectedProject(const std::optional<QString>& name);

    QString labelText() const override;
    bool hasValue() const override { return m_selected.has_value(); }

signals:
    void selectedProjectChanged(const std::optional<QString>& name);

protected:
    void fillMenu(QMenu& menu) override;
    MacQuickCreateSheet* makeSheet() override;

private:
    void choose(const std::optional<QString>& name);

    ProjectStore& m_projects;
    const Clock& m_clock;
    std::optional<QString> m_selected;
};
