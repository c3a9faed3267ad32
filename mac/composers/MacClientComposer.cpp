/*
 * Builds a form of three text fields and turns it into a stored client. Return in a field and the
 * footer's request both lead to create(), which checks the name, fills a Client and offers it to
 * the store. A refusal is shown inside the form, while success sets off the celebration and then
 * emits created and done. The footer follows the name field alone, since canCreate asks for
 * nothing else.
 */
#include "composers/MacClientComposer.h"

#include "composers/ComposerBlocks.h"
#include "composers/ComposerRules.h"
#include "composers/ComposersText.h"

#include "models/Clock.h"
#include "stores/ClientStore.h"
#include "ui/MacNavRouter.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MacClientComposer::MacClientComposer(ClientStore& clients, MacNavRouter& router, const Clock& clock,
                                     QWidget* parent)
    : QWidget(parent)
    , m_clients(clients)
    , m_router(router)
    , m_clock(clock)
{
    setObjectName(u"clientComposer"_s);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_name = new MacComposerTitleFieldV2(ComposersText::clientNamePlaceholderLong(), this);
    column->addWidget(m_name);
    m_contact = new ComposerNoteField(ComposersText::contactPlaceholder(), this);
    m_contact->lineEdit()->setObjectName(u"contactLineEdit"_s);
    column->addWidget(m_contact);
    column->addWidget(new ComposerLabel(ComposersText::email(), this));
    m_email = new ComposerNoteField(ComposersText::emailPlaceholder(), this);
    m_email->lineEdit()->setObjectName(u"emailLineEdit"_s);
    column->addWidget(m_email);
    m_error = new QLabel(this);
    m_error->setObjectName(u"errorLabel"_s);
    // The message contains the name the user typed, which must not be read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(ThemeV2::font(11));
    m_error->setContentsMargins(0, 8, 0, 0);
    ThemeV2::bindForeground(m_error, ThemeV2::redText());
    m_error->hide();
    column->addWidget(m_error);
    column->addSpacing(8);
    m_footer = new ComposerFooter(ComposersText::createClient(), this);
    column->addWidget(m_footer);

    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(m_name), m_contact->lineEdit(), m_email->lineEdit()})
        connect(edit, &QLineEdit::returnPressed, this, &MacClientComposer::create);
    // The duplicate message speaks of the name as it was, so an edit of the name withdraws it.
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        m_error->hide();
        m_footer->setCanCreate(canCreate());
    });
    connect(m_footer, &ComposerFooter::cancelRequested, this, &MacClientComposer::cancelRequested);
    connect(m_footer, &ComposerFooter::createRequested, this, &MacClientComposer::create);
    m_footer->setCanCreate(canCreate());
    // Comes last, so the baseline for hasUnsavedWork is the form as it was built.
    m_typed.take(this);
}

MacClientComposer::~MacClientComposer() = default;

bool MacClientComposer::canCreate() const
{
    // Tests the same trimmed name that create() stores, so a name that trims to nothing cannot get
    // through.
    return !ComposerRules::trimTitle(m_name->text()).isEmpty();
}

void MacClientComposer::create()
{
    // Return in a field comes here without passing the footer, so the name is checked again.
    if (!canCreate())
        return;
    Client client;
    client.id = QUuid::createUuid();
    client.name = ComposerRules::trimTitle(m_name->text());
    client.contactName = ComposerRules::trimTitle(m_contact->text());
    client.email = ComposerRules::trimTitle(m_email->text());
    client.updatedAt = m_clock.now();
    // No toast for a client that was not made.
    if (!m_clients.addClient(client)) {
        m_error->setText(ComposersText::duplicateClient(client.name));
        m_error->show();
        // The typed text stays, and the caret goes to the field that has to change.
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_router.setCelebrationKind(QString(MacComposer::client.toString()));
    m_router.bumpCelebrationTick();
    // The id goes out before done(), on which the host closes the composer.
    emit created(client.id);
    emit done();
}
