/*
 * Builds and runs the form that edits a copy of one task. The form's state lives partly in the
 * title and notes widgets and partly in members for the due date, client and project; handlers
 * change a member and then call refresh, which pushes the members back to the widgets. The
 * constructor wires the signals, fills the form, refreshes it and only then records the text
 * baseline for unsaved work. Saving, deleting and opening the client each end in a signal, and the
 * original task stays untouched throughout.
 */
#include "tasks/MacEditTaskSheet.h"

#include "composers/MacPickers.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "tasks/TasksText.h"
#include "ui/DialogService.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The sheet's palette: a few ink washes over the window colours.
QColor sheetInk(const QWidget* w, qreal opacity)
{
    return ThemeV2::ink().at(opacity).resolved(w);
}

// Writes the colour for a style sheet with its alpha as a fraction from 0 to 1: opaque red becomes
// rgba(255,0,0,1).
QString cssColor(const QColor& c)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The upper-casing is done on the text itself, and the plain format keeps markup characters in it
// literal.
QLabel* groupLabel(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text.toUpper());
    label->setFont(ThemeV2::trackedFont(9, QFont::DemiBold, 0.4));
    ThemeV2::bindForeground(label, ThemeV2::text3());
    Q_UNUSED(symbol);
    return label;
}

// The icon is rendered once, in the parent's colour and pixel ratio, while the text beside it has
// its colour bound through the theme. The trailing stretch keeps both at the left of a wide row.
QWidget* labelledRow(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(row);
    icon->setPixmap(SymbolIcon::pixmap(symbol, 10, ThemeV2::ink().at(0.4).resolved(parent),
                                       parent->devicePixelRatioF()));
    layout->addWidget(icon);
    layout->addWidget(groupLabel(text, symbol, row));
    layout->addStretch(1);
    return row;
}

} // namespace

// The due date starts at the clock's current time, so switching a date on for a task that had none
// begins at today. The stores and the dialog service are kept by reference and must outlive the
// sheet.
MacEditTaskSheet::MacEditTaskSheet(const FreelanceTask& task, ClientStore& clients,
                                   ProjectStore& projects, DialogService& dialogs,
                                   const Clock& clock, QWidget* parent)
    : GuardedSheet(dialogs, parent)
    , m_task(task)
    , m_clients(clients)
    , m_projects(projects)
    , m_dialogs(dialogs)
    , m_dueDate(clock.now())
{
    setObjectName(u"editTaskSheet"_s);
    setWindowModality(Qt::WindowModal);
    setFixedSize(430, 415);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeV2::background().resolved(this));
    setPalette(palette);

    // Bare declarations without a selector, so that each field can wrap them in its own rule and
    // add a text colour. The colours are resolved here, once, and end up as fixed values in the
    // style strings; the border's opacity comes to 0.12 * 0.6 = 0.072.
    const QString fieldStyle =
        u"background:%1; border:0.5px solid %2; border-radius:8px; padding:8px 10px;"_s.arg(
            cssColor(sheetInk(this, 0.045)), cssColor(sheetInk(this, 0.12 * 0.6)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    setWindowTitle(TasksText::editTask());
    auto* heading = new QLabel(TasksText::editTask(), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(ThemeV2::font(16, QFont::DemiBold));
    ThemeV2::bindForeground(heading, ThemeV2::text1());
    header->addWidget(heading);
    header->addStretch(1);
    // Shown from the task as it was passed in; nothing in this form changes the completed state.
    if (task.isCompleted) {
        auto* capsule = new QLabel(TasksText::completed(), this);
        capsule->setObjectName(u"completedLabel"_s);
        capsule->setTextFormat(Qt::PlainText);
        capsule->setFont(ThemeV2::font(10, QFont::DemiBold));
        const QColor accent = ThemeV2::accent().resolved(this);
        QColor wash = accent;
        wash.setAlphaF(0.12f);
        capsule->setStyleSheet(
            u"color:%1; background:%2; border-radius:8px; padding:3px 8px;"_s.arg(cssColor(accent),
                                                                                  cssColor(wash)));
        header->addWidget(capsule);
    }
    column->addLayout(header);

    auto* titleGroup = new QVBoxLayout;
    titleGroup->setSpacing(5);
    titleGroup->addWidget(groupLabel(TasksText::titleLabel(), {}, this));
    m_title = new QLineEdit(this);
    m_title->setObjectName(u"titleLineEdit"_s);
    m_title->setPlaceholderText(TasksText::titlePlaceholder());
    m_title->setAccessibleName(TasksText::titlePlaceholder());
    m_title->setFont(ThemeV2::font(13));
    m_title->setStyleSheet(u"QLineEdit{"_s + fieldStyle
                           + u"color:%1;}"_s.arg(cssColor(ThemeV2::text1().resolved(this))));
    titleGroup->addWidget(m_title);
    column->addLayout(titleGroup);

    auto* notesGroup = new QVBoxLayout;
    notesGroup->setSpacing(5);
    notesGroup->addWidget(groupLabel(TasksText::notesLabel(), {}, this));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(u"notesTextEdit"_s);
    m_notes->setPlaceholderText(TasksText::notesPlaceholder());
    m_notes->setAccessibleName(TasksText::notesLabel());
    m_notes->setFont(ThemeV2::font(12));
    m_notes->setStyleSheet(u"QPlainTextEdit{"_s + fieldStyle
                           + u"color:%1;}"_s.arg(cssColor(sheetInk(this, 0.65))));
    // Tab moves on to the next control instead of typing a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    OverlayScrollBar::attach(m_notes);
    const int line = QFontMetrics(m_notes->font()).lineSpacing();
    m_notes->setMinimumHeight(2 * line + 18);
    m_notes->setMaximumHeight(4 * line + 18);
    m_notes->setFixedHeight(2 * line + 22);
    notesGroup->addWidget(m_notes);
    column->addLayout(notesGroup);

    auto* dueGroup = new QVBoxLayout;
    dueGroup->setSpacing(5);
    auto* dueHeader = new QHBoxLayout;
    dueHeader->addWidget(labelledRow(TasksText::dueDateLabel(), u"calendar"_s, this));
    m_dueToggle = new QCheckBox(this);
    m_dueToggle->setObjectName(u"dueDateCheckBox"_s);
    m_dueToggle->setAccessibleName(TasksText::dueDateLabel());
    dueHeader->addWidget(m_dueToggle);
    dueGroup->addLayout(dueHeader);
    m_dateRow = new QWidget(this);
    m_dateRow->setObjectName(u"dueDateRow"_s);
    // Lets a plain QWidget paint the background and border that its style sheet gives it.
    m_dateRow->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the frame to the row itself; bare declarations would also apply to
    // the icon and the date field inside it.
    m_dateRow->setStyleSheet(u"#dueDateRow{"_s + fieldStyle + u"}"_s);
    auto* dateLayout = new QHBoxLayout(m_dateRow);
    dateLayout->setContentsMargins(10, 4, 10, 4);
    dateLayout->setSpacing(8);
    auto* clockIcon = new QLabel(m_dateRow);
    clockIcon->setPixmap(SymbolIcon::pixmap(u"calendar.badge.clock", 14,
                                            ThemeV2::accent().resolved(this), devicePixelRatioF()));
    dateLayout->addWidget(clockIcon);
    m_dateEdit = new QDateEdit(m_dateRow);
    m_dateEdit->setObjectName(u"dueDateEdit"_s);
    m_dateEdit->setAccessibleName(TasksText::dueDateLabel());
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_dateEdit->setStyleSheet(u"QDateEdit{color:%1; background:transparent; border:none;}"_s.arg(
        cssColor(ThemeV2::text1().resolved(this))));
    dateLayout->addWidget(m_dateEdit);
    dateLayout->addStretch(1);
    dueGroup->addWidget(m_dateRow);
    column->addLayout(dueGroup);

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    auto* clientColumn = new QVBoxLayout;
    clientColumn->setSpacing(5);
    clientColumn->addWidget(labelledRow(TasksText::clientLabel(), u"person.2"_s, this));
    m_clientPicker = new MacClientPickerMenu(clients, clock, true, u"person.2"_s, this);
    m_clientPicker->setObjectName(u"clientPickerButton"_s);
    clientColumn->addWidget(m_clientPicker);
    auto* projectColumn = new QVBoxLayout;
    projectColumn->setSpacing(5);
    projectColumn->addWidget(labelledRow(TasksText::projectLabel(), u"folder"_s, this));
    m_projectPicker = new MacProjectPickerMenu(projects, clock, true, u"folder"_s, this);
    m_projectPicker->setObjectName(u"projectPickerButton"_s);
    projectColumn->addWidget(m_projectPicker);
    // Equal stretch shares the width evenly between the two columns, whatever names the pickers
    // show.
    pickers->addLayout(clientColumn, 1);
    pickers->addLayout(projectColumn, 1);
    column->addLayout(pickers);

    m_clientLink = new QPushButton(this);
    m_clientLink->setObjectName(u"clientLinkButton"_s);
    m_clientLink->setFlat(true);
    m_clientLink->setFont(ThemeV2::font(11, QFont::Medium));
    m_clientLink->setIcon(
        SymbolIcon::icon(u"arrow.up.right", ThemeV2::accent().at(0.9).resolved(this), 9));
    m_clientLink->setStyleSheet(
        u"QPushButton{color:%1; border:none; text-align:left; padding:0;}"_s.arg(
            cssColor(ThemeV2::accentText().resolved(this))));
    column->addWidget(m_clientLink, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* remove = new QPushButton(this);
    remove->setObjectName(u"deleteButton"_s);
    remove->setFixedSize(30, 30);
    const QColor red = ThemeV2::red().resolved(this);
    QColor redWash = red;
    redWash.setAlphaF(0.1f);
    QColor redMark = red;
    redMark.setAlphaF(0.85f);
    remove->setIcon(SymbolIcon::icon(u"trash", redMark, 12));
    remove->setToolTip(TasksText::deleteLabel());
    remove->setAccessibleName(TasksText::deleteLabel());
    remove->setStyleSheet(
        u"QPushButton{background:%1; border:none; border-radius:8px;}"_s.arg(cssColor(redWash)));
    auto* cancel = new QPushButton(TasksText::cancel(), this);
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setFont(ThemeV2::font(12));
    cancel->setStyleSheet(
        u"QPushButton{color:%1; background:%2; border:none; border-radius:8px; padding:7px 14px;}"_s
            .arg(cssColor(sheetInk(this, 0.65)), cssColor(sheetInk(this, 0.045))));
    m_save = new QPushButton(TasksText::save(), this);
    m_save->setObjectName(u"saveButton"_s);
    m_save->setFont(ThemeV2::font(12, QFont::DemiBold));
    // Return presses Save from the title field; while the title is blank the button is disabled
    // and Return does nothing through it.
    m_save->setDefault(true);
    QColor dimAccent = ThemeV2::accent().resolved(this);
    dimAccent.setAlphaF(0.35f);
    m_save->setStyleSheet(u"QPushButton{color:black; background:%1; border:none; "
                          u"border-radius:8px; padding:7px 16px;}"
                          "QPushButton:disabled{background:%2;}"_s.arg(
                              cssColor(ThemeV2::accent().resolved(this)), cssColor(dimAccent)));
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(m_title, &QLineEdit::textChanged, this, &MacEditTaskSheet::refresh);
    // Only the flag changes here. The date itself stays in m_dueDate, so switching the box off and
    // on again brings back the same day and time.
    connect(m_dueToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_hasDueDate = on;
        refresh();
    });
    // This reports the user's own picks only, because refresh blocks the field's signals while it
    // sets the date.
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &MacEditTaskSheet::dayPicked);
    connect(m_clientLink, &QPushButton::clicked, this, &MacEditTaskSheet::openClientLink);
    connect(remove, &QPushButton::clicked, this, &MacEditTaskSheet::askDelete);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &MacEditTaskSheet::saveChanges);
    connect(m_clientPicker, &MacClientPickerMenu::selectedClientIdChanged, this,
            &MacEditTaskSheet::selectClient);
    connect(m_projectPicker, &MacProjectPickerMenu::selectedProjectChanged, this,
            &MacEditTaskSheet::selectProject);
    // A client renamed or removed while the sheet is open changes the link's text or hides it.
    connect(&m_clients, &ClientStore::clientsChanged, this, &MacEditTaskSheet::refresh);

    // The signals are already connected, so filling the fields can run refresh on half-loaded
    // state. That does no lasting harm, since refresh changes no member and runs again below.
    loadTask();
    // Needed even after those signals: loadTask sets the client and project last, without a
    // signal, and a task with an empty title and no due date emits none at all.
    refresh();
    // Taken after the fill, so that the loaded title and notes are the starting point and not
    // counted as typed text.
    m_typed.take(this);
}

MacEditTaskSheet::~MacEditTaskSheet() = default;

// Changes which calendar day the due date falls on, not the stored moment. With a due date of
// 23:30 UTC on 3 June, a zone two hours ahead shows 4 June.
void MacEditTaskSheet::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
    refresh();
}

// Moves an index in from each end while it meets a tab or a Unicode space separator, which
// includes the no-break space. A text of nothing else lets start reach end, and the result is
// empty. For a tab, "Call" and a line break, the tab goes and the line break stays.
QString MacEditTaskSheet::trimHorizontal(const QString& text)
{
    const auto horizontal = [](QChar c) {
        return c == u'\t' || c.category() == QChar::Separator_Space;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && horizontal(text.at(start)))
        ++start;
    while (end > start && horizontal(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Uses the same trimming as editedTask, so a title that would be stored empty cannot be saved.
bool MacEditTaskSheet::canSave() const
{
    return !trimHorizontal(m_title->text()).isEmpty();
}

// Looks the name up in the store on each call, so it follows a rename. It is empty when no client
// is chosen or when the store holds none with the chosen id.
std::optional<QString> MacEditTaskSheet::selectedClientName() const
{
    if (!m_selectedClientId)
        return std::nullopt;
    for (const Client& client : m_clients.clients()) {
        if (client.id == *m_selectedClientId)
            return client.name;
    }
    return std::nullopt;
}

// Serves both the picker's signal and direct callers; refresh then hands the id back to the
// picker, so the two agree either way. The chosen project is left as it is.
void MacEditTaskSheet::selectClient(const std::optional<QUuid>& clientId)
{
    m_selectedClientId = clientId;
    refresh();
}

void MacEditTaskSheet::selectProject(const std::optional<QString>& project)
{
    m_selectedProject = project;
    refresh();
}

// Copies the task into the form. Without a due date, the flag stays off and m_dueDate keeps the
// time set in the constructor.
void MacEditTaskSheet::loadTask()
{
    m_title->setText(m_task.title);
    m_notes->setPlainText(m_task.description.value_or(QString()));
    if (m_task.dueDate) {
        m_hasDueDate = true;
        m_dueDate = *m_task.dueDate;
    }
    // If this ticks the box, the toggled handler runs at once, so m_hasDueDate and m_dueDate must
    // already hold the task's values.
    m_dueToggle->setChecked(m_hasDueDate);
    m_selectedClientId = m_task.clientId;
    m_selectedProject = m_task.project;
}

// Moves the due date to the picked day. A date stored as 3 June 14:30 becomes 5 June 14:30 when 5
// June is picked.
void MacEditTaskSheet::dayPicked(QDate day)
{
    // Picking the day already set leaves the stored moment exactly as it was.
    if (!day.isValid() || CalendarDays::dayOf(m_dueDate, m_zone) == day)
        return;
    // A new day keeps the stored time of day, in the user's zone.
    const QDateTime current = m_dueDate.toDateTime().toTimeZone(m_zone);
    if (!current.isValid())
        return;
    const QDateTime moved(day, current.time(), m_zone);
    // If the day and time make no valid moment in this zone, the previous due date stays.
    if (moved.isValid())
        m_dueDate = Date::fromDateTime(moved);
}

// Starts from the whole original, so what the form does not edit, such as the completed state, is
// carried over. Only the copy is changed, and calling this has no side effects.
FreelanceTask MacEditTaskSheet::editedTask() const
{
    FreelanceTask edited = m_task;
    edited.title = trimHorizontal(m_title->text());
    // Unlike the title, the notes also lose line breaks at both ends, though not those between
    // lines. Notes of white space alone are saved as no description.
    const QString notes = m_notes->toPlainText().trimmed();
    edited.description = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    // The flag decides: a date remembered behind an unticked box is not saved.
    edited.dueDate = m_hasDueDate ? std::optional<Date>(m_dueDate) : std::nullopt;
    edited.clientId = m_selectedClientId;
    edited.clientName = selectedClientName();
    edited.project = m_selectedProject;
    return edited;
}

// The request goes out before the sheet closes, so the receiver gets the edited copy while the
// sheet still exists.
void MacEditTaskSheet::saveChanges()
{
    if (!canSave())
        return;
    emit saveRequested(editedTask());
    accept();
}

void MacEditTaskSheet::askDelete()
{
    ConfirmRequest request;
    request.title = TasksText::deleteTaskTitle();
    request.confirmLabel = TasksText::deleteLabel();
    request.cancelLabel = TasksText::cancel();
    request.destructive = true;
    // The answer arrives in a callback, and a refusal leaves the sheet open with its text intact.
    // On a yes the original task is sent, not the edited copy, so unsaved edits play no part in
    // the deletion.
    m_dialogs.confirm(this, request, this, [this](bool confirmed) {
        if (!confirmed)
            return;
        emit deleteRequested(m_task);
        accept();
    });
}

void MacEditTaskSheet::openClientLink()
{
    // Copied by value, so the client opened is the one chosen at the click, whatever changes
    // before the question is answered.
    const std::optional<QUuid> clientId = m_selectedClientId;
    // Leaving for the client drops what was typed here, so it asks as Cancel does.
    UnsavedWorkGuard::confirmLeave(this, m_dialogs, this, [this, clientId] {
        // The sheet closes before the request goes out, so the move to the client does not start
        // beneath an open sheet.
        dismiss();
        if (clientId)
            emit openClientRequested(*clientId);
    });
}

// Brings the controls into line with the members and the title. Every handler that changes what is
// shown ends here, and it must stay free of changes to the members, since it also runs in the
// middle of loading.
void MacEditTaskSheet::refresh()
{
    m_save->setEnabled(canSave());
    m_dateRow->setVisible(m_hasDueDate);
    {
        // Without the blocker, setting the date from code would call dayPicked as if the user had
        // picked a day. It ends with this scope, so later picks are heard.
        const QSignalBlocker block(m_dateEdit);
        m_dateEdit->setDate(CalendarDays::dayOf(m_dueDate, m_zone));
    }
    const std::optional<QString> clientName = selectedClientName();
    m_clientPicker->setSelectedClientId(m_selectedClientId);
    m_projectPicker->setSelectedProject(m_selectedProject);
    // The link needs a name to show, so an id that the store cannot resolve hides it just as no
    // choice does.
    m_clientLink->setVisible(clientName.has_value());
    if (clientName)
        ThemeV2::setPlainButtonText(m_clientLink, TasksText::viewClient(*clientName));
}
