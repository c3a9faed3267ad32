#pragma once

#include "ui/SparklineV2.h"
#include "ui/WrenOrbV2.h"

#include <QWidget>

class DashModule;
class DashMotion;
class DashboardModel;
class GlowDotLine;
class HealthButton;
class LiftShadowEffect;
class MacAppearance;
class MacNavRouter;
class ModuleHeader;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SparklineV2;
class SquareControl;
class SturdyButton;

// The command centre's home view: top bar, the three columns and the ask box, fitting the
// window without scrolling. Widgets only: the figures come from DashboardModel, and what a
// control opens goes out as a signal (sections, composers) or through the router (records).
class DashboardView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardView)

public:
    static constexpr int sideColumnWidth = 310;
    // How far the side columns slide out while they fade for the chat.
    static constexpr int chatSlide = 36;

    DashboardView(DashboardModel& model, MacNavRouter& router, MacAppearance& appearance,
                  QWidget* parent = nullptr);
    ~DashboardView() override;

    void setChatActive(bool active);
    bool chatActive() const { return m_chatActive; }
    // Once the inline chat holds a message or awaits a reply, its transcript replaces the hint.
    void setConversationStarted(bool started);
    void setInsight(int index, bool visible);
    // The dictation's state for the chat hint: the listening line instead of the ask hint,
    // and the failure text (empty: none).
    void setDictation(bool listening, const QString& error);
    void setPrompt(const QString& prompt);
    void setOrbMode(WrenOrbV2::OrbMode mode);

    // The side columns' and orb's way from the dashboard (0) to the chat (1).
    qreal chatProgress() const;
    WrenOrbV2* orb() const { return m_orb; }

    // Where the assistant's inline transcript goes; empty until that screen fills it.
    QWidget* chatArea() const { return m_chatArea; }
    void setChatLog(QWidget* log);
    // Replaces the built-in ask field with the assistant's ask box.
    void setAskBox(QWidget* box);
    QLineEdit* askField() const { return m_ask; }

signals:
    void sectionRequested(const QString& section);
    void composerRequested(const QString& kind);
    void exitChatRequested();
    void askSubmitted(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Shown again (another day, another hour): the figures are recomputed first.
    void showEvent(QShowEvent* event) override;

private:
    void applyBarDensity();
    QWidget* buildTopBar();
    QWidget* buildSideColumn(const QString& name, DashModule* upper, DashModule* lower,
                             QWidget*& content, LiftShadowEffect*& effect);
    QWidget* buildCentre();
    QWidget* buildAskBox();
    DashModule* card(const QString& name, const QString& title, const QString& go,
                     const QString& section, const QString& composer, QVBoxLayout*& rows);
    void rebuild();
    void rebuildFigures();
    void rebuildToday();
    void rebuildStudio();
    void rebuildMoney();
    void rebuildClients();
    void applyInsight();
    void applyChatMode();
    // 0 on the dashboard, 1 in the chat: the side columns' fade and slide, the orb's size
    // and the identity group's fade follow it.
    void applyChatProgress(qreal progress);
    void applyAppearanceControl();

    DashboardModel& m_model;
    MacNavRouter& m_router;
    MacAppearance& m_appearance;
    bool m_chatActive = false;
    bool m_conversationStarted = false;
    int m_insightIndex = 0;
    bool m_insightVisible = true;
    int m_shownOverdueTasks = -1;
    bool m_shownBefore = false;
    DashMotion* m_chatMotion = nullptr;

    QWidget* m_identity = nullptr;
    SturdyButton* m_back = nullptr;
    QLabel* m_date = nullptr;
    HealthButton* m_health = nullptr;
    QHBoxLayout* m_figures = nullptr;
    QWidget* m_identityGroup = nullptr;
    QWidget* m_controlsGroup = nullptr;
    QHBoxLayout* m_barRow = nullptr;
    QVBoxLayout* m_barColumn = nullptr;
    bool m_compactBar = false;
    SquareControl* m_appearanceToggle = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    QWidget* m_leftContent = nullptr;
    QWidget* m_rightContent = nullptr;
    LiftShadowEffect* m_leftEffect = nullptr;
    LiftShadowEffect* m_rightEffect = nullptr;
    LiftShadowEffect* m_identityEffect = nullptr;
    QVBoxLayout* m_todayRows = nullptr;
    QVBoxLayout* m_studioRows = nullptr;
    QVBoxLayout* m_moneyRows = nullptr;
    QVBoxLayout* m_clientRows = nullptr;
    QWidget* m_orbBox = nullptr;
    WrenOrbV2* m_orb = nullptr;
    QLabel* m_greeting = nullptr;
    GlowDotLine* m_insight = nullptr;
    QWidget* m_chatHint = nullptr;
    QLabel* m_askHint = nullptr;
    GlowDotLine* m_listening = nullptr;
    QLabel* m_dictationError = nullptr;
    QWidget* m_chatArea = nullptr;
    QLineEdit* m_ask = nullptr;
};
