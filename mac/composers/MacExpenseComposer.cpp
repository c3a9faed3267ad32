/*
 * Builds the form that adds an expense or edits a stored one, together with the small painted
 * buttons it needs. The category, day choice, business flag and receipt path live in members,
 * which setters mirror into the widgets; the amount, title and custom day are read from their
 * fields when needed. Saving goes through save(), which branches to saveNew or saveEdit, and both
 * fill the record with withFormValues. The store is asked first, the audit log is written next and
 * done() comes last. Receipts arrive from a file dialog or a drop and meet in attachReceipt.
 */
#include "composers/MacExpenseComposer.h"

#include "composers/ComposerBlocks.h"
#include "composers/ComposerRules.h"
#include "composers/ComposersText.h"
#include "composers/ExpenseReceiptZone.h"
#include "composers/ExpenseRules.h"
#include "composers/ReceiptViewer.h"

#include "models/Clock.h"
#include "models/EnumTable.h"
#include "stores/CalendarDays.h"
#include "stores/ExpenseStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/ReceiptManager.h"
#include "stores/SettingsStore.h"
#include "ui/AmountField.h"
#include "ui/CapsMeta.h"
#include "ui/DialogService.h"
#include "ui/InWindowMenu.h"
#include "ui/MacNavRouter.h"
#include "ui/PrefilledField.h"
#include "ui/SymbolIcon.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The audit records for creating, updating and deleting are all filed under this one entity name.
constexpr QStringView expenseEntity = u"expense";

// The category menu's label: icon, display text and chevron on a capsule.
class ExpenseCategoryButton final : public QAbstractButton
{
public:
    explicit ExpenseCategoryButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button but a click does not focus it, so clicking leaves the caret in
        // the field being typed in.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
    }

    void setCategory(Expense::ExpenseCategory category)
    {
        m_icon = ExpenseRules::categoryIcon(category);
        ThemeV2::setPlainButtonText(this, rawValue(category));
        // The size policy is fixed to sizeHint, which depends on the text. Without this call a
        // longer category name would be painted into the old width.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(ThemeV2::font(12));
        // The sum follows paintEvent from left to right: margin 11, icon, gap 7, text, gap 7,
        // chevron, margin 11. A change to one has to be made in the other, or the chevron leaves
        // its place.
        const qreal width = 11 + SymbolIcon::boxSize(10) + 7
                            + fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 7
                            + SymbolIcon::boxSize(7) + 11;
        return {int(std::ceil(width)), int(std::ceil(fm.height() + 12))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen draws half its width outside the path, so the capsule is pulled in a little to
        // keep the outline within the widget.
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(capsule, ThemeV2::ink().at(0.05).resolved(this));
        p.setPen(QPen(ThemeV2::line().resolved(this), ThemeV2::hairlineWidth(this)));
        p.drawPath(capsule);
        qreal x = 11;
        const qreal iconSide = SymbolIcon::boxSize(10);
        SymbolIcon::paint(p, QRectF(x, (height() - iconSide) / 2, iconSide, iconSide), m_icon,
                          ThemeV2::accent().resolved(this));
        x += iconSide + 7;
        const QFont font = ThemeV2::font(12);
        const qreal textWidth =
            QFontMetricsF(font).horizontalAdvance(ThemeV2::plainButtonText(this));
        p.setFont(font);
        p.setPen(ThemeV2::text1().resolved(this));
        // The extra unit of width keeps rounding in the measured text from cutting off its last
        // letter.
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   ThemeV2::plainButtonText(this));
        x += textWidth + 7;
        const qreal chevron = SymbolIcon::boxSize(7);
        SymbolIcon::paint(p, QRectF(x, (height() - chevron) / 2, chevron, chevron),
                          u"chevron.up.chevron.down", ThemeV2::text3().resolved(this));
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, box, box.height() / 2, this);
    }

private:
    QString m_icon;
};

// "Business expense" with a filled check when on, an empty circle when off.
class ExpenseBusinessToggle final : public QAbstractButton
{
public:
    explicit ExpenseBusinessToggle(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ThemeV2::setPlainButtonText(this, ComposersText::businessExpense());
        setToolTip(ComposersText::businessExpenseTooltip());
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
    }

    QSize sizeHint() const override
    {
        // Measured in the bolder face used when checked, so the toggle has room for both states
        // and the row does not shift when it is clicked.
        const QFontMetricsF fm(ThemeV2::font(11, QFont::DemiBold));
        return {int(std::ceil(SymbolIcon::boxSize(10) + 5
                              + fm.horizontalAdvance(ThemeV2::plainButtonText(this)) + 2)),
                int(std::ceil(fm.height() + 10))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = (isChecked() ? ThemeV2::accent() : ThemeV2::text3()).resolved(this);
        const qreal side = SymbolIcon::boxSize(10);
        const QRectF mark(0, (height() - side) / 2, side, side);
        if (isChecked()) {
            SymbolIcon::paint(p, mark, u"checkmark.circle.fill", colour);
        } else {
            p.setPen(QPen(colour, 1.2));
            p.setBrush(Qt::NoBrush);
            // Pulled in by the pen's width so the ring stays inside the square that the filled
            // symbol occupies when checked.
            p.drawEllipse(mark.adjusted(1.2, 1.2, -1.2, -1.2));
        }
        p.setFont(ThemeV2::font(11, isChecked() ? QFont::DemiBold : QFont::Normal));
        p.setPen(colour);
        p.drawText(QRectF(side + 5, 0, width() - side - 5, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, ThemeV2::plainButtonText(this));
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, QRectF(rect()), 4, this);
    }
};

// The trash button of an edited expense: a red symbol on a faint red square.
class ExpenseDeleteButton final : public QAbstractButton
{
public:
    explicit ExpenseDeleteButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(30, 30);
        // The button shows a symbol and no text, so assistive tools need this name.
        setAccessibleName(ComposersText::deleteExpense());
        ThemeV2::activateOnEnter(this);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(square, ThemeV2::red().at(0.08).resolved(this));
        const qreal side = SymbolIcon::boxSize(11);
        SymbolIcon::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                          u"trash", ThemeV2::red().at(0.8).resolved(this));
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, QRectF(rect()), 8, this);
    }
};

// The day chips' row; it draws the custom day field's capsule behind the field.
class ExpenseDayRow final : public QWidget
{
public:
    explicit ExpenseDayRow(QWidget* parent)
        : QWidget(parent)
    {
        ThemeV2::followAppearance(this);
    }

    // Set by buildDayRow; the row paints nothing while it is null.
    QLineEdit* field = nullptr;
    // Written by setDaySelection, which must also call update(), because a plain member does not
    // cause a repaint.
    bool highlighted = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!field)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The field is a child of this row, so its geometry is already in the row's coordinates
        // and the capsule lands right behind it.
        const QRectF box = QRectF(field->geometry()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(capsule, ThemeV2::ink().at(0.05).resolved(this));
        p.setPen(QPen((highlighted ? ThemeV2::accent().at(0.5) : ThemeV2::line()).resolved(this),
                      ThemeV2::hairlineWidth(this)));
        p.drawPath(capsule);
    }
};

QLabel* expenseErrorLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ThemeV2::font(11));
    label->setContentsMargins(0, 0, 0, 6);
    ThemeV2::bindForeground(label, ThemeV2::redText());
    // Starts hidden: refresh() shows and hides the amount's message, and saveEdit() shows the save
    // error.
    label->hide();
    return label;
}

ComposerLabel* expenseHeading(const QString& text, QWidget* parent)
{
    auto* label = new ComposerLabel(text, parent);
    // 6 below, where the other composers' captions have 4.
    label->setContentsMargins(0, 16, 0, 6);
    return label;
}

} // namespace

// Creates the widgets from top to bottom, connects them, and only then loads the expense being
// edited. A null `editing` makes the form one for a new expense, which changes the footer's
// caption and leaves out the trash button.
MacExpenseComposer::MacExpenseComposer(const ExpenseComposerServices& services,
                                       std::optional<Expense> editing, const QTimeZone& zone,
                                       const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_editing(std::move(editing))
    , m_zone(zone)
    , m_locale(locale)
{
    setObjectName(u"expenseComposer"_s);
    setMaximumWidth(560);
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_amount = new MacComposerTitleFieldV2(
        ComposersText::amountPlaceholder(m_services.settings.currencySymbol()), this);
    m_amount->setObjectName(u"amountLineEdit"_s);
    PrefilledField::selectOnFocus(m_amount);
    column->addWidget(m_amount);
    m_amountError = expenseErrorLabel(u"amountErrorLabel"_s, this);
    // The wording never changes, so refresh() only has to switch the label's visibility.
    m_amountError->setText(ComposersText::amountTooLarge());
    column->addWidget(m_amountError);
    column->addWidget(
        AmountField::attach(m_amount, m_services.settings.currencySymbol())->notice());
    auto* description = new ComposerNoteField(ComposersText::expenseTitlePlaceholder(), this);
    m_title = description->lineEdit();
    m_title->setObjectName(u"descriptionLineEdit"_s);
    column->addWidget(description);

    column->addWidget(expenseHeading(ComposersText::category(), this));
    // This adds its own row to the column, while buildDayRow only creates m_dayRow and leaves the
    // adding to the line after it. The order of the calls is the order on screen.
    buildCategoryRow();
    column->addWidget(expenseHeading(ComposersText::when(), this));
    buildDayRow();
    column->addWidget(m_dayRow);
    column->addWidget(expenseHeading(ComposersText::receipt(), this));
    m_receipt = new ExpenseReceiptZone(this);
    column->addWidget(m_receipt);
    column->addSpacing(8);
    m_saveError = expenseErrorLabel(u"saveErrorLabel"_s, this);
    column->addWidget(m_saveError);

    m_footer =
        new ComposerFooter(m_editing ? ComposersText::saveExpense() : ComposersText::addExpense(),
                           this, ComposersText::pressReturnToSave());
    if (m_editing) {
        auto* remove = new ExpenseDeleteButton(m_footer);
        remove->setObjectName(u"deleteButton"_s);
        connect(remove, &QAbstractButton::clicked, this, &MacExpenseComposer::deleteEditing);
        m_footer->insertBeforeCancel(remove);
    }
    column->addWidget(m_footer);

    // A file dragged over a field would otherwise be the field's own business; the filter passes
    // it to handleDrag. All three fields must exist by now, so this follows buildDayRow.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(m_amount), m_title, m_customDay})
        edit->installEventFilter(this);
    connect(m_amount, &QLineEdit::returnPressed, this, &MacExpenseComposer::save);
    connect(m_title, &QLineEdit::returnPressed, this, &MacExpenseComposer::save);
    connect(m_amount, &QLineEdit::textChanged, this, &MacExpenseComposer::refresh);
    connect(m_title, &QLineEdit::textChanged, this, &MacExpenseComposer::refresh);
    connect(m_footer, &ComposerFooter::cancelRequested, this, &MacExpenseComposer::cancelRequested);
    connect(m_footer, &ComposerFooter::createRequested, this, &MacExpenseComposer::save);
    connect(m_receipt, &ExpenseReceiptZone::chooseRequested, this,
            &MacExpenseComposer::chooseReceipt);
    connect(m_receipt, &ExpenseReceiptZone::viewRequested, this, &MacExpenseComposer::viewReceipt);
    // Only the form's path is cleared. The stored expense keeps its receipt until save() succeeds,
    // so cancelling leaves it attached.
    connect(m_receipt, &ExpenseReceiptZone::removeRequested, this, [this] {
        m_receiptPath.reset();
        m_receipt->setReceiptPath(m_receiptPath);
        m_receipt->setError(QString());
    });

    // The order matters from here on. Loading fills the members and fields while the signals are
    // already connected, the setters then bring the widgets into line with the members, and
    // refresh() judges the result. The baseline is taken last, so loaded text does not count as
    // unsaved work.
    loadEditing();
    setCategory(m_category);
    setDaySelection(m_daySelection);
    setBusiness(m_isBusiness);
    m_receipt->setReceiptPath(m_receiptPath);
    refresh();
    m_typed.take(this);
}

MacExpenseComposer::~MacExpenseComposer() = default;

void MacExpenseComposer::buildCategoryRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* button = new ExpenseCategoryButton(this);
    button->setObjectName(u"categoryButton"_s);
    m_categoryButton = button;
    connect(button, &QAbstractButton::clicked, this, &MacExpenseComposer::showCategoryMenu);
    row->addWidget(button);
    m_hmrcBox = new CapsMeta(QString(), ThemeV2::text3(), this);
    m_hmrcBox->setObjectName(u"hmrcBoxCaption"_s);
    row->addWidget(m_hmrcBox);
    row->addStretch(1);
    // The constructor has already given the form a QVBoxLayout, which this cast depends on.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void MacExpenseComposer::buildDayRow()
{
    auto* dayRow = new ExpenseDayRow(this);
    m_dayRow = dayRow;
    auto* row = new QHBoxLayout(m_dayRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_todayChip = new ComposerChip(ComposersText::today(), m_dayRow);
    m_todayChip->setObjectName(u"todayChip"_s);
    m_yesterdayChip = new ComposerChip(ComposersText::yesterday(), m_dayRow);
    m_yesterdayChip->setObjectName(u"yesterdayChip"_s);
    // Unlike the due-date chips, clicking the chosen chip keeps it chosen.
    for (auto [chip, value] : {std::pair{m_todayChip, ExpenseRules::DayChoice::today},
                               std::pair{m_yesterdayChip, ExpenseRules::DayChoice::yesterday}}) {
        // Clearing a filled field fires its textChanged handler with empty text. That handler
        // applies m_daySelection again, which by then holds the chip's value, so the chip stays
        // chosen.
        connect(chip, &QAbstractButton::clicked, this, [this, value] {
            setDaySelection(int(value));
            m_customDay->clear();
        });
        row->addWidget(chip);
    }
    m_customDay = new QLineEdit(m_dayRow);
    m_customDay->setObjectName(u"customDayLineEdit"_s);
    m_customDay->setPlaceholderText(ComposersText::customDayPlaceholder());
    m_customDay->setAccessibleName(ComposersText::customDayName());
    styleComposerLineEdit(m_customDay, 12, QFont::Normal, ThemeV2::text3());
    m_customDay->setAlignment(Qt::AlignCenter);
    // Wide enough to show a day of another year whole, in the longest month.
    int widest = 0;
    // Day 28 exists in every month and has two digits. The reference day lies in another year, so
    // each measured text includes its year.
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest,
                          m_customDay->fontMetrics().horizontalAdvance(CalendarDays::dayMonthText(
                              QDate(2028, month, 28), QDate(2000, 1, 1), m_locale)));
    // Never narrower than 70, and otherwise 20 more than the widest text, to leave room at both
    // ends.
    m_customDay->setFixedWidth(std::max(70, widest + 20));
    m_customDay->setFixedHeight(m_todayChip->sizeHint().height());
    dayRow->field = m_customDay;
    // Typing a first character over "today" or "yesterday" moves the choice to custom and so
    // unmarks the chip. Setting the text from code, as loadEditing does, takes the same path.
    connect(m_customDay, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Emptying the field keeps the custom choice, which then reads as today.
        if (!text.isEmpty())
            setDaySelection(int(ExpenseRules::DayChoice::custom));
        else
            setDaySelection(m_daySelection);
    });
    row->addWidget(m_customDay);
    row->addSpacing(8);
    auto* business = new ExpenseBusinessToggle(m_dayRow);
    business->setObjectName(u"businessToggle"_s);
    m_businessToggle = business;
    // A checkable button has flipped its own mark before clicked arrives. setBusiness then flips
    // m_isBusiness and sets the mark from it: from off, the button checks itself, the member
    // becomes true and setChecked(true) changes nothing. This works because the constructor starts
    // both in agreement.
    connect(business, &QAbstractButton::clicked, this, [this] { setBusiness(!m_isBusiness); });
    row->addWidget(business);
    row->addStretch(1);
}

// Copies the stored expense into members and fields; for a new expense it leaves the defaults. The
// category, business flag and receipt are not visible until the constructor calls their setters.
void MacExpenseComposer::loadEditing()
{
    if (!m_editing)
        return;
    m_amount->setText(ExpenseRules::amountFieldText(m_editing->amount));
    m_title->setText(m_editing->title);
    m_category = m_editing->category;
    m_isBusiness = m_editing->isBusinessExpense;
    m_receiptPath = m_editing->receiptPath;
    // Remembered so that resolvedDate can tell an untouched day from a retyped one.
    m_loadedDayText =
        ExpenseRules::dayLabel(m_editing->date, m_services.clock.now(), m_zone, m_locale);
    m_customDay->setText(m_loadedDayText);
    // Set outright too, because setText sends textChanged only when the text differs from what the
    // field held.
    m_daySelection = int(ExpenseRules::DayChoice::custom);
}

// Keeps the member, the button's label and the HMRC caption together; changing m_category alone
// would leave the last two showing the old category.
void MacExpenseComposer::setCategory(Expense::ExpenseCategory category)
{
    m_category = category;
    static_cast<ExpenseCategoryButton*>(m_categoryButton)->setCategory(category);
    m_hmrcBox->setText(ExpenseRules::hmrcBoxText(category));
}

void MacExpenseComposer::showCategoryMenu()
{
    // A new menu is built for each click, with the button as its parent, so it cannot outlive the
    // button.
    auto* menu = new QMenu(m_categoryButton);
    menu->setObjectName(u"categoryMenu"_s);
    menu->setAccessibleName(ThemeV2::plainButtonText(m_categoryButton));
    // The list lies in the form, so its symbols take the form's appearance.
    const QColor iconColour = ThemeV2::text2().resolved(m_categoryButton);
    for (Expense::ExpenseCategory c : allCases<Expense::ExpenseCategory>()) {
        QAction* action =
            menu->addAction(SymbolIcon::icon(ExpenseRules::categoryIcon(c), iconColour),
                            ThemeV2::menuText(rawValue(c)));
        // The category is captured by value, since the loop variable is gone by the time an entry
        // is chosen.
        connect(action, &QAction::triggered, this, [this, c] { setCategory(c); });
    }
    // In the window rather than a popup of its own, so assistive tools reach the entries.
    showMenuInWindow(menu, m_categoryButton);
}

// Changes marks and colours but never the field's text, so the textChanged handler can call it
// without setting itself off again.
void MacExpenseComposer::setDaySelection(int selection)
{
    m_daySelection = selection;
    m_todayChip->setSelected(selection == int(ExpenseRules::DayChoice::today));
    m_yesterdayChip->setSelected(selection == int(ExpenseRules::DayChoice::yesterday));
    const bool custom = selection == int(ExpenseRules::DayChoice::custom);
    setComposerLineEditColour(m_customDay, custom ? ThemeV2::text1() : ThemeV2::text3());
    auto* row = static_cast<ExpenseDayRow*>(m_dayRow);
    // An empty field under the custom choice stands for today, so it is not marked as holding a
    // chosen day.
    row->highlighted = custom && !m_customDay->text().isEmpty();
    row->update();
    m_customDay->update();
}

void MacExpenseComposer::setBusiness(bool business)
{
    m_isBusiness = business;
    m_businessToggle->setChecked(business);
}

// Read from the text on each call rather than cached, so refresh(), canSave() and save() judge
// what the field shows at that moment.
double MacExpenseComposer::amount() const
{
    return ComposerRules::readAmount(m_amount->text(), m_services.settings.currencySymbol());
}

// The day does not take part: text that cannot be read resolves to today and so never blocks
// saving.
bool MacExpenseComposer::canSave() const
{
    return ComposerRules::isUsableAmount(amount())
           && !ComposerRules::trimTitle(m_title->text()).isEmpty();
}

// An expense stored for 5 Mar at 14:30 keeps 14:30 while the field still reads as loaded, even if
// the same text was typed again. Changing it to "6 Mar" gives the start of that day, and choosing
// a chip gives the start of today or yesterday.
Date MacExpenseComposer::resolvedDate() const
{
    // An edited expense whose day was left as loaded keeps its date as stored, time and all.
    if (m_editing && m_daySelection == int(ExpenseRules::DayChoice::custom)
        && m_customDay->text() == m_loadedDayText)
        return m_editing->date;
    return ExpenseRules::resolvedDate(m_daySelection, m_customDay->text(), m_services.clock.now(),
                                      m_zone, m_locale);
}

// Runs on changes to the amount or title, the two inputs canSave() looks at. An amount over the
// limit gets a message of its own.
void MacExpenseComposer::refresh()
{
    m_amountError->setVisible(ComposerRules::isOverLimit(amount()));
    m_footer->setCanCreate(canSave());
}

// Return in the amount or title field comes here directly, so canSave() is asked again. Title,
// amount and symbol are read once and handed on, so the record and its audit summary use the same
// values.
void MacExpenseComposer::save()
{
    if (!canSave())
        return;
    const QString title = ComposerRules::trimTitle(m_title->text());
    const double value = amount();
    const QString symbol = m_services.settings.currencySymbol();
    if (m_editing)
        saveEdit(title, value, symbol);
    else
        saveNew(title, value, symbol);
}

// Takes a copy and overwrites only what the form shows. Everything else comes from the expense
// passed in: the stored one for an edit, a fresh one with a new id otherwise. An empty
// m_receiptPath is written too, which is how a removed receipt leaves the record.
Expense MacExpenseComposer::withFormValues(Expense expense, const QString& title,
                                           double value) const
{
    expense.title = title;
    expense.amount = value;
    expense.category = m_category;
    expense.date = resolvedDate();
    expense.receiptPath = m_receiptPath;
    expense.isBusinessExpense = m_isBusiness;
    return expense;
}

void MacExpenseComposer::saveEdit(const QString& title, double value, const QString& symbol)
{
    // The id and notes stay; the store stamps the change.
    const Expense expense = withFormValues(*m_editing, title, value);
    // Gone from the store (deleted elsewhere, or a sync removed it): nothing was saved, so
    // nothing is logged and the form stays with the user's changes.
    if (!m_services.expenses.updateExpense(expense)) {
        m_saveError->setText(ComposersText::expenseNoLongerStored());
        m_saveError->show();
        return;
    }
    // Logged only after the store has accepted the change. m_editing still holds the amount as
    // loaded, so going from 12 to 15 with "£" is logged as "£12.0 → £15.0", and an unchanged
    // amount as "edited".
    m_services.audit.record(expenseEntity.toString(), expense.id, u"updated"_s,
                            ExpenseRules::updatedSummary(title, symbol, m_editing->amount, value));
    emit done();
}

void MacExpenseComposer::saveNew(const QString& title, double value, const QString& symbol)
{
    Expense fresh;
    fresh.id = QUuid::createUuid();
    // A new record gets its stamp from the form's clock.
    fresh.updatedAt = m_services.clock.now();
    const Expense expense = withFormValues(fresh, title, value);
    // The store refuses what it cannot save; then nothing is logged or announced.
    if (!m_services.expenses.addExpense(expense))
        return;
    m_services.audit.record(expenseEntity.toString(), expense.id, u"created"_s,
                            ExpenseRules::createdSummary(title, symbol, value, m_category));
    // Only a new expense celebrates; an edit or a deletion ends with done() alone.
    m_services.router.setCelebrationKind(QString(MacComposer::expense.toString()));
    m_services.router.bumpCelebrationTick();
    emit done();
}

// Works from m_editing and ignores the fields, so the log names the title and amount as loaded,
// not edits that were never saved. The form's own copy also lets the summary be built after the
// store has dropped the record.
void MacExpenseComposer::deleteEditing()
{
    if (!m_editing)
        return;
    m_services.expenses.deleteExpense(*m_editing);
    m_services.audit.record(
        expenseEntity.toString(), m_editing->id, u"deleted"_s,
        ExpenseRules::deletedSummary(*m_editing, m_services.settings.currencySymbol()));
    emit done();
}

// The dialog and a drop both end here. The file is copied into the receipts folder first, and the
// form's path changes only when that copy succeeded.
void MacExpenseComposer::attachReceipt(const QUrl& file)
{
    const std::optional<QString> copy = ReceiptManager::attach(file, m_services.receiptsFolder);
    if (!copy) {
        // An earlier attachment stays: a failed copy must not silently drop it.
        m_receipt->setError(ComposersText::receiptCopyFailed());
        return;
    }
    // The new path takes the place of any earlier one and clears an old message. The expense
    // itself gets it in withFormValues, on saving.
    m_receiptPath = copy;
    m_receipt->setReceiptPath(m_receiptPath);
    m_receipt->setError(QString());
}

void MacExpenseComposer::chooseReceipt()
{
    m_services.dialogs.openFile(this,
                                FileRequest{QString(), ComposersText::receiptFileFilter(), {}},
                                this, [this](const QString& path) {
                                    // An empty path means no file was chosen, so the present
                                    // receipt and any message stay as they are.
                                    if (!path.isEmpty())
                                        attachReceipt(QUrl::fromLocalFile(path));
                                });
}

void MacExpenseComposer::viewReceipt()
{
    if (!m_receiptPath)
        return;
    const Expected<ReceiptViewer*, QString> shown =
        ReceiptViewer::openReceipt(this, *m_receiptPath, m_services.receiptsFolder);
    // A receipt that opens clears an earlier message; one that does not shows the reason given.
    m_receipt->setError(shown ? QString() : shown.error());
}

void MacExpenseComposer::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    m_receipt->setDropTargeted(targeted);
}

// Serves both the form's own drag events and those the filter catches over the text fields. True
// means the event has been dealt with. False lets the caller decide: the form ignores the event,
// while a field handles it itself, so plain text can still be dropped into a field.
bool MacExpenseComposer::handleDrag(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData()->hasUrls())
            return false;
        drag->acceptProposedAction();
        setDropTargeted(true);
        return true;
    }
    case QEvent::DragLeave:
        setDropTargeted(false);
        // False even though the mark was removed, so that a field under the pointer also learns
        // that the drag has left.
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            return false;
        // A drop ends the drag without a DragLeave, so the mark has to be removed here.
        setDropTargeted(false);
        if (handleDrop(drop->mimeData()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        // A refused drop counts as dealt with too. Returning false would let a text field insert
        // the link as text after the form had turned it down.
        return true;
    }
    default:
        return false;
    }
}

// The result says whether a local file was taken up, not whether it was copied: when the copy
// fails, attachReceipt shows the message and this still returns true.
bool MacExpenseComposer::handleDrop(const QMimeData* mime)
{
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty())
        return false;
    // Only the first file of several is attached.
    const QUrl first = urls.first();
    if (!first.isLocalFile()) {
        // A web link or the like: refused, and said so, rather than silently ignored.
        m_receipt->setError(ComposersText::receiptNotAFile());
        return false;
    }
    attachReceipt(first);
    return true;
}

void MacExpenseComposer::dragEnterEvent(QDragEnterEvent* event)
{
    // Content without URLs is turned away here, so text cannot be dropped on the form outside its
    // fields.
    if (!handleDrag(event))
        event->ignore();
}

void MacExpenseComposer::dragMoveEvent(QDragMoveEvent* event)
{
    if (!handleDrag(event))
        event->ignore();
}

void MacExpenseComposer::dragLeaveEvent(QDragLeaveEvent* event)
{
    // The result is of no use here, as a leaving drag has nothing to accept or refuse.
    handleDrag(event);
}

void MacExpenseComposer::dropEvent(QDropEvent* event)
{
    if (!handleDrag(event))
        event->ignore();
}

// True stops an event before the field sees it and false lets it through. handleDrag returns false
// for anything but drags and drops, so typing and focus reach the fields as usual.
bool MacExpenseComposer::eventFilter(QObject* watched, QEvent* event)
{
    // The fields take text drops of their own; a file drag over them is the form's.
    if (qobject_cast<QLineEdit*>(watched))
        return handleDrag(event);
    return QWidget::eventFilter(watched, event);
}
