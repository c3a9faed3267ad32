#pragma once

#include "shell/ShellWidgets.h"

#include <QDialog>
#include <QPointer>

#include <memory>

struct StudioDocument;

class CommandCenterChat;
class CommandCenterModel;
class DashboardView;
class MacComposerCard;
class MacEditTaskSheet;
class MacSectionPage;
class QDialog;
class ShellStores;
class SpeechRecogniser;

// The main window's content while someone is signed in: the home view, or one section,
// with the composer card, the invoice layers, the creation toast and the onboarding above.
// A thin view over CommandCenterModel; rebuilt from scratch for every signed-in user.
class MacCommandCenterView final : public BackdropPane
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacCommandCenterView)

public:
    // The ask box dictates through recogniser; none: pocketsphinx.
    MacCommandCenterView(ShellStores& stores, std::unique_ptr<SpeechRecogniser> recogniser,
                         QWidget* parent = nullptr);
    ~MacCommandCenterView() override;

    CommandCenterModel& model() const { return *m_model; }
    CommandCenterChat& chat() const { return *m_chat; }
    QWidget* dashboardHost() const { return m_dashboard; }
    MacSectionPage* sectionPage() const { return m_section; }
    MacComposerCard* composerCard() const { return m_card; }
    QWidget* composerLayer() const { return m_composerLayer; }
    QWidget* toastLayer() const { return m_toastLayer; }
    QWidget* onboardingLayer() const { return m_onboardingLayer; }
    QDialog* documentSheet() const { return m_docSheet; }
    // The year in review over the whole window, while shown; its close and Done hide it.
    bool showWrapped() const { return m_wrappedLayer != nullptr; }
    void setShowWrapped(bool show);
    QWidget* wrappedLayer() const { return m_wrappedLayer; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncSection();
    void syncComposer();
    // Presses the button at that point of the screen, if the page or home view shows one.
    void pressControlAt(const QPoint& globalPos);
    void syncToast();
    void syncOnboarding();
    void restCoveredOrbs();
    void syncInvoiceLayers();
    void wireChat(DashboardView* home);
    void syncSheets();
    void saveEditedDocument(const StudioDocument& opened, const StudioDocument& edited);

    ShellStores& m_stores;
    bool m_painted = false;
    CommandCenterModel* m_model;
    CommandCenterChat* m_chat = nullptr;
    LayerStack* m_stack;
    QWidget* m_dashboard;
    MacSectionPage* m_section = nullptr;
    // The home view's control that had the focus when a section opened.
    QPointer<QWidget> m_homeFocus;
    QWidget* m_composerLayer = nullptr;
    MacComposerCard* m_card = nullptr;
    QPointer<QWidget> m_composerOpener;
    QWidget* m_toastLayer = nullptr;
    QWidget* m_previewLayer = nullptr;
    QWidget* m_editorLayer = nullptr;
    QWidget* m_onboardingLayer = nullptr;
    QWidget* m_wrappedLayer = nullptr;
    QPointer<QDialog> m_docSheet;
    QPointer<MacEditTaskSheet> m_taskSheet;
    bool m_shown = false;
};
