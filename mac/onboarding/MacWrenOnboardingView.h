#pragma once

#include <QList>
#include <QWidget>

class ChatBubbleV2;
class OnboardingModel;
class Preferences;
class QAbstractButton;
class QBoxLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class SettingsStore;
class WrenOrbV2;

// The first-run conversation over the whole window: Wren's orb and the chat above, the
// answer bar (or the quick answers, or the finish button) below. It starts when first shown
// and says done() once; whether it shows is the host's call.
class MacWrenOnboardingView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacWrenOnboardingView)

public:
    MacWrenOnboardingView(SettingsStore& settings, Preferences& preferences,
                          QWidget* parent = nullptr);
    ~MacWrenOnboardingView() override;

    OnboardingModel& model() const { return *m_model; }
    // The eased scroll to the end that a new message starts; tests wait for it.
    bool isScrolling() const;

signals:
    void done();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void appendBubble();
    void updateBubble(int index);
    void syncFooter();
    // A new message eases to the end; a growing line follows it at once, or moves the end of
    // an ease under way.
    void scrollToEnd(bool animated);
    void onScrollRangeChanged(int minimum, int maximum);

    OnboardingModel* m_model;
    QScrollArea* m_scroll;
    QVariantAnimation* m_scrollMotion;
    QVBoxLayout* m_column;
    WrenOrbV2* m_orb;
    QWidget* m_endMarker;
    QList<ChatBubbleV2*> m_bubbles;
    QWidget* m_chips;
    QWidget* m_inputBar;
    QLineEdit* m_input;
    QAbstractButton* m_send;
    QAbstractButton* m_finish;
};
