#include "sections/MacClientsV2.h"

#include "sections/ClientsModel.h"
#include "sections/MacClientsScreen.h"
#include "sections/SectionsText.h"
#include "ui/CapsMeta.h"
#include "ui/DialogService.h"
#include "ui/DocumentSymbol.h"
#include "ui/FocusOrder.h"
#include "ui/ListWidgetsV2.h"
#include "ui/PillV2.h"
#include "ui/RecordRowDelegate.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString initialOf(const QString& name)
{
    return name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

// The avatar's circle, drawn once per size, colour and pixel ratio: an antialiased ellipse
// per row is much of what a list page costs to paint.
QPixmap avatarCircle(int size, const QColor& fill, qreal ratio)
{
    const QString key = u"clients-avatar-%1-%2-%3"_s.arg(size).arg(fill.rgba(), 8, 16).arg(ratio);
    QPixmap circle;
    if (QPixmapCache::find(key, &circle))
        return circle;
    circle = QPixmap(QSize(int(std::ceil(size * ratio)), int(std::ceil(size * ratio))));
    circle.setDevicePixelRatio(ratio);
    circle.fill(Qt::transparent);
    QPainter p(&circle);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.end();
    QPixmapCache::insert(key, circle);
    return circle;
}

// The highlighted row's plate and accent bar, drawn once per size, appearance and pixel
// ratio. Filled in place, the plate's antialiased edges make it enough spans for the raster
// engine to hand the fill to its worker threads, and the paint then waits for them.
QPixmap highlightPlate(QSize size, ColorScheme scheme, qreal ratio)
{
    const QString key = u"clients-plate-%1x%2-%3-%4"_s.arg(size.width())
                            .arg(size.height())
                            .arg(int(scheme))
                            .arg(ratio);
    QPixmap plate;
    if (QPixmapCache::find(key, &plate))
        return plate;
    plate =
        QPixmap(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    plate.setDevicePixelRatio(ratio);
    plate.fill(Qt::transparent);
    QPainter p(&plate);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath wash;
    wash.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 10, 10);
    p.fillPath(wash, ThemeV2::accent().at(0.09).resolved(scheme));
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, 0, 2, size.height()), 1, 1);
    p.fillPath(bar, ThemeV2::accent().resolved(scheme));
    p.end();
    QPixmapCache::insert(key, plate);
    return plate;
}

void paintAvatar(QPainter& p, const QRectF& box, const QString& name, ColorScheme scheme)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(box.topLeft(), avatarCircle(int(std::lround(box.width())),
                                             ThemeV2::accent().at(0.13).resolved(scheme),
                                             p.device()->devicePixelRatioF()));
    p.setPen(ThemeV2::accentText().resolved(scheme));
    p.setFont(ThemeV2::font(box.height() * 0.38, QFont::Bold));
    p.drawText(box, Qt::AlignCenter, initialOf(name));
    p.restore();
}

class ClientAvatar final : public QWidget
{
public:
    ClientAvatar(const QString& name, int size, QWidget* parent)
        : QWidget(parent)
        , m_name(name)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintAvatar(p, QRectF(rect()), m_name, ThemeV2::scheme(this));
    }

private:
    QString m_name;
};

// Whether drawText would lay the text out as it stands: it turns line breaks, carriage
// returns, tabs and length-variant separators into something else first.
bool isPlainLine(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c);
    });
}

// One line of text from the top left of `box`, elided at its right edge. A text that fits
// is shaped once, where measuring it for the elision and then drawing it shaped it twice.
void drawElidedLine(QPainter& p, const QRectF& box, const QString& text,
                    const QFontMetricsF& metrics)
{
    if (isPlainLine(text)) {
        QTextLayout layout(text, p.font(), p.device());
        // Keeps the shaped glyphs for the draw; without it the layout shapes again there.
        layout.setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(p.layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(box.width());
        layout.endLayout();
        if (line.naturalTextWidth() <= box.width()) {
            layout.draw(&p, box.topLeft());
            return;
        }
    }
    p.drawText(box, Qt::AlignLeft, metrics.elidedText(text, Qt::ElideRight, box.width()));
}

// One painted row of the list: avatar, name, contact caption and the paid figure.
class ClientRowDelegate final : public RecordRowDelegate
{
public:
    explicit ClientRowDelegate(QObject* parent)
        : RecordRowDelegate(50, parent)
    {}
    void setHighlighted(int row) { m_highlighted = row; }

protected:
    void paintRow(QPainter& p, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override
    {
        // Once per row: finding the appearance walks the widget's parents.
        const ColorScheme scheme = ThemeV2::scheme(option.widget);
        const QRect rowBox = option.rect.adjusted(0, 1, 0, -1);
        const QRectF row(rowBox);
        if (index.row() == m_highlighted)
            p.drawPixmap(rowBox.topLeft(),
                         highlightPlate(rowBox.size(), scheme, p.device()->devicePixelRatioF()));
        const QString name = index.data(ClientListModel::NameRole).toString();
        const QString contact = index.data(ClientListModel::ContactNameRole).toString();
        const QString paid = index.data(ClientListModel::PaidTextRole).toString();
        const QRectF content = row.adjusted(11, 9, -11, -9);
        paintAvatar(p, QRectF(content.left(), content.center().y() - 15, 30, 30), name, scheme);

        qreal right = content.right();
        if (!paid.isEmpty()) {
            // Drawn against the right edge; the text's own bounds give the width it took.
            QRectF drawn;
            p.setFont(ThemeV2::font(12, QFont::DemiBold));
            p.setPen(ThemeV2::accentText().resolved(scheme));
            p.drawText(
                QRectF(content.left(), content.top(), right - content.left(), content.height()),
                Qt::AlignRight | Qt::AlignVCenter, paid, &drawn);
            right -= drawn.width() + 6;
        }
        const qreal left = content.left() + 41;
        const QFont nameFont = ThemeV2::font(13, QFont::Medium);
        const QFontMetricsF nameMetrics(nameFont);
        const qreal nameHeight = nameMetrics.height();
        const QFont capsFont = ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
        const QFontMetricsF capsMetrics(capsFont);
        const qreal capsHeight = capsMetrics.height();
        const qreal textHeight = nameHeight + (contact.isEmpty() ? 0 : 2 + capsHeight);
        qreal y = content.center().y() - textHeight / 2;
        p.setFont(nameFont);
        p.setPen(ThemeV2::text1().resolved(scheme));
        drawElidedLine(p, QRectF(left, y, right - left, nameHeight), name, nameMetrics);
        if (!contact.isEmpty()) {
            y += nameHeight + 2;
            p.setFont(capsFont);
            p.setPen(ThemeV2::text3().resolved(scheme));
            drawElidedLine(p, QRectF(left, y, right - left, capsHeight), contact.toUpper(),
                           capsMetrics);
        }
    }

private:
    int m_highlighted = -1;
};

QLabel* plainLabel(const QString& text, qreal points, QFont::Weight weight, const ThemeColor& color,
                   QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, color);
    return label;
}

QWidget* figure(const QString& value, const QString& label, const ThemeColor& color,
                const QString& objectName, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    QLabel* valueLabel = plainLabel(value, 22, QFont::Bold, color, box);
    valueLabel->setObjectName(objectName);
    column->addWidget(valueLabel);
    column->addWidget(new CapsMeta(label, ThemeV2::text3(), box));
    return box;
}

QString documentSymbol(StudioDocument::DocumentType type)
{
    return DocumentSymbol::of(type);
}

class SymbolMark final : public QWidget
{
public:
    SymbolMark(const QString& symbol, qreal points, const ThemeColor& color, QSize box,
               QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_points(points)
        , m_color(color)
    {
        setFixedSize(box);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = SymbolIcon::boxSize(m_points);
        const QRectF target(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2),
                            QSizeF(side, side));
        SymbolIcon::paint(p, target, m_symbol, m_color.resolved(this));
    }

private:
    QString m_symbol;
    qreal m_points;
    ThemeColor m_color;
};

class DeleteClientButton final : public QAbstractButton
{
public:
    explicit DeleteClientButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(plate, ThemeV2::red().at(0.08).resolved(this));
        const qreal side = SymbolIcon::boxSize(11);
        SymbolIcon::paint(p, QRectF(15 - side / 2, 15 - side / 2, side, side), u"trash",
                          ThemeV2::red().at(0.8).resolved(this));
        ThemeV2::paintFocusRing(p, QRectF(rect()), 8, this);
    }
};

PillStyle pillFor(Invoice::InvoiceStatus status)
{
    using S = Invoice::InvoiceStatus;
    switch (status) {
    case S::paid:
        return PillStyle::paid;
    case S::sent:
        return PillStyle::sent;
    case S::overdue:
        return PillStyle::overdue;
    case S::draft:
        return PillStyle::draft;
    }
    return PillStyle::draft;
}

} // namespace

MacClientsV2::MacClientsV2(ClientsModel& model, DialogService& dialogs, const Clock& clock,
                           QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_dialogs(dialogs)
    , m_clock(clock)
    , m_search(new SearchFieldV2(SectionsText::searchPlaceholder(), this))
    , m_list(new QListView(this))
    , m_detailStack(new QStackedLayout)
    , m_detailScroll(new QScrollArea(this))
    , m_paneHost(new QWidget)
{
    setObjectName(u"clientsSection"_s);
    // It paints every pixel of its own: the page under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ThemeV2::followAppearance(this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setMaximumWidth(1100);
    // No alignment flag: with one the frame would shrink to its size hint. A box layout centres
    // a widget held at its maximum width, so the detail takes all the width up to the cap.
    outer->addWidget(frame, 1);
    auto* root = new QHBoxLayout(frame);
    root->setContentsMargins(48, 24, 48, 24);
    root->setSpacing(40);

    auto* listColumn = new QWidget(frame);
    listColumn->setFixedWidth(290);
    auto* column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 16);
    searchRow->setSpacing(8);
    m_search->setObjectName(u"clientSearchField"_s);
    m_search->setParent(listColumn);
    searchRow->addWidget(m_search, 1);
    auto* add = new SturdyButton(u"+"_s, std::nullopt, true, listColumn);
    connect(add, &QAbstractButton::clicked, this, [this] { m_model.openNewClient(); });
    add->setObjectName(u"newClientButton"_s);
    add->setToolTip(SectionsText::newClientTooltip());
    searchRow->addWidget(add);
    column->addLayout(searchRow);

    m_list->setObjectName(u"clientsListView"_s);
    m_list->setParent(listColumn);
    RecordRowDelegate::setUpView(m_list);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setCursor(Qt::PointingHandCursor);
    auto* delegate = new ClientRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setModel(m_model.listModel());
    column->addWidget(m_list, 1);
    root->addWidget(listColumn);

    auto* detailHost = new QWidget(frame);
    detailHost->setLayout(m_detailStack);
    m_detailScroll->setObjectName(u"clientDetailScrollArea"_s);
    // Not a Tab stop of its own: focus moves through the rows, and the area scrolls to each.
    m_detailScroll->setFocusPolicy(Qt::NoFocus);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailScroll->viewport()->setAutoFillBackground(false);
    m_paneHost->setObjectName(u"clientDetailHost"_s);
    auto* paneColumn = new QVBoxLayout(m_paneHost);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    m_detailScroll->setWidget(m_paneHost);
    m_paneHost->setAutoFillBackground(false);
    m_detailStack->addWidget(m_detailScroll);
    root->addWidget(detailHost, 1);

    connect(m_search, &SearchFieldV2::textChanged, &m_model, &ClientsModel::setSearch);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_model.select(index.data(RecordListModelBase::IdRole).toUuid());
    });
    // Return on the row the arrows reached opens it, as a click does.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        m_model.select(index.data(RecordListModelBase::IdRole).toUuid());
    });
    auto refreshHighlight = [this, delegate] {
        // An empty list is no stop for Tab: there is nothing in it to reach.
        m_list->setFocusPolicy(m_model.listModel()->rowCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
        delegate->setHighlighted(m_model.highlightedRow());
        m_list->viewport()->update();
    };
    connect(&m_model, &ClientsModel::changed, this, refreshHighlight);
    connect(&m_model, &ClientsModel::detailChanged, this, &MacClientsV2::rebuildDetail);
    refreshHighlight();
    rebuildDetail();
}

MacClientsV2::~MacClientsV2() = default;

MacClientFormSheet* MacClientsV2::editSheet() const
{
    return m_sheet.data();
}

void MacClientsV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ThemeV2::paintSurface(p, rect(), this);
}

QWidget* MacClientsV2::emptyState()
{
    // Made the first time there is no client to show, not for every section that has some.
    if (m_empty)
        return m_empty;
    m_empty = new QWidget(m_detailStack->parentWidget());
    m_empty->setObjectName(u"clientsEmptyState"_s);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto* symbol =
        new SymbolMark(u"person.2"_s, 30, ThemeV2::text3().at(0.4), QSize(40, 40), m_empty);
    emptyColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(10);
    QLabel* emptyText =
        plainLabel(SectionsText::emptyClients(), 12, QFont::Normal, ThemeV2::text3(), m_empty);
    emptyText->setObjectName(u"emptyClientsLabel"_s);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_detailStack->insertWidget(0, m_empty);
    return m_empty;
}

void MacClientsV2::rebuildDetail()
{
    const std::optional<ClientDetail> shown = m_model.detail();
    if (!shown) {
        m_detailStack->setCurrentWidget(emptyState());
        letPaneGo();
        FocusOrder::followLayout(this);
        return;
    }
    const ClientDetail& d = *shown;
    auto* pane = new QWidget;
    pane->setObjectName(u"clientDetailPane"_s);
    pane->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->setContentsMargins(0, 0, 0, 22);
    header->addWidget(new ClientAvatar(d.client.name, 44, pane));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel* name = plainLabel(d.client.name, 20, QFont::Bold, ThemeV2::text1(), pane);
    name->setObjectName(u"clientNameLabel"_s);
    titles->addWidget(name);
    auto* caption = new CapsMeta(SectionsText::headerCaption(d.client.contactName, d.client.email),
                                 ThemeV2::text3(), pane);
    caption->setObjectName(u"clientCaption"_s);
    titles->addWidget(caption);
    // The e-mail is in the caption already; only the website gets a link of its own.
    const bool hasSite = ClientsModel::websiteUrl(d.client.website).has_value();
    if (hasSite) {
        auto* links = new QHBoxLayout;
        links->setSpacing(6);
        {
            auto* site = new PillV2(d.client.website.trimmed(), PillStyle::project, pane);
            site->setClickable(true);
            connect(site, &QAbstractButton::clicked, this, [this] { m_model.openWebsite(); });
            site->setObjectName(u"websiteLinkButton"_s);
            links->addWidget(site);
        }
        links->addStretch(1);
        titles->addSpacing(2);
        titles->addLayout(links);
    }
    header->addLayout(titles);
    // A flexible space: with a name only, the titles cannot take the width themselves.
    header->addStretch(1);
    auto* edit = new SturdyButton(SectionsText::editLabel(), std::nullopt, false, pane);
    connect(edit, &QAbstractButton::clicked, this, [this] { editShown(); });
    edit->setObjectName(u"editButton"_s);
    header->addWidget(edit);
    auto* remove = new DeleteClientButton(pane);
    remove->setObjectName(u"deleteButton"_s);
    remove->setToolTip(SectionsText::deleteLabel());
    remove->setAccessibleName(SectionsText::deleteLabel());
    connect(remove, &QAbstractButton::clicked, this, &MacClientsV2::deleteShown);
    header->addWidget(remove);
    column->addLayout(header);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(40);
    figures->setContentsMargins(0, 0, 0, 28);
    figures->addWidget(figure(m_model.formatShort(d.paid), SectionsText::totalPaidLabel(),
                              ThemeV2::accentText(), u"paidFigureLabel"_s, pane));
    figures->addWidget(figure(m_model.formatShort(d.outstanding), SectionsText::outstandingLabel(),
                              d.outstanding > 0 ? ThemeV2::amber() : ThemeV2::text1(),
                              u"outstandingFigureLabel"_s, pane));
    figures->addWidget(figure(QString::number(d.invoiceCount), SectionsText::invoicesLabel(),
                              ThemeV2::text1(), u"invoicesFigureLabel"_s, pane));
    figures->addWidget(figure(QString::number(d.openTaskCount), SectionsText::openTasksLabel(),
                              ThemeV2::text1(), u"openTasksFigureLabel"_s, pane));
    figures->addStretch(1);
    column->addLayout(figures);

    // The group header carries its own space below.
    auto addHeader = [&](const QString& title) {
        column->addWidget(new GroupHeaderV2(title, ThemeV2::text3(), pane));
    };
    // Each linked row draws its parts itself: one widget a row, whatever it shows.
    using Part = FlatRowPart;
    const auto addRow = [&](const QList<Part>& leading, const QList<Part>& trailing,
                            const QString& objectName, auto open) {
        auto* row = new FlatRowV2(leading, trailing, pane);
        connect(row, &QAbstractButton::clicked, this, open);
        row->setObjectName(objectName);
        column->addWidget(row);
    };
    if (!d.tasks.isEmpty()) {
        addHeader(SectionsText::openTasksHeader());
        for (const FreelanceTask& task : d.tasks) {
            QList<Part> trailing;
            if (task.project && !task.project->isEmpty())
                trailing.append(Part::pillOf(*task.project, PillStyle::project));
            if (task.dueDate)
                trailing.append(Part::caps(m_model.dueText(*task.dueDate),
                                           m_model.isPastDay(*task.dueDate) ? ThemeV2::redText()
                                                                            : ThemeV2::text3()));
            addRow({Part::mark(u"○"_s, 12, ThemeV2::accent().at(0.55)),
                    Part::label(task.title, 13, QFont::Normal, ThemeV2::text2())},
                   trailing, u"taskRow"_s, [this, id = task.id] { m_model.openTask(id); });
        }
        column->addSpacing(24);
    }
    if (!d.invoices.isEmpty()) {
        addHeader(SectionsText::invoicesHeader());
        for (const Invoice& invoice : d.invoices) {
            const QString description = invoice.lineItems.isEmpty()
                                            ? SectionsText::invoiceFallback()
                                            : invoice.lineItems.first().description;
            const bool paid = invoice.status == Invoice::InvoiceStatus::paid;
            addRow(
                {Part::caps(SectionsText::invoiceNumber(invoice.invoiceNumber), ThemeV2::text3()),
                 Part::label(description, 13, QFont::Normal, ThemeV2::text2())},
                {Part::pillOf(rawValue(invoice.status), pillFor(invoice.status)),
                 Part::label(m_model.formatAmount(invoice.amount()), 13, QFont::DemiBold,
                             paid ? ThemeV2::accentText() : ThemeV2::text1())},
                u"invoiceRow"_s, [this, id = invoice.id] { m_model.openInvoice(id); });
        }
        column->addSpacing(24);
    }
    if (!d.documents.isEmpty()) {
        addHeader(SectionsText::documentsHeader());
        for (const StudioDocument& document : d.documents) {
            addRow(
                {Part::symbol(documentSymbol(document.type), 11, ThemeV2::accent().at(0.8),
                              QSize(16, 16)),
                 Part::label(document.title.isEmpty() ? SectionsText::untitled() : document.title,
                             13, QFont::Normal, ThemeV2::text2())},
                {Part::caps(m_model.updatedText(document.updatedAt), ThemeV2::text3())},
                u"documentRow"_s, [this, id = document.id] { m_model.openDocument(id); });
        }
    }
    if (d.tasks.isEmpty() && d.invoices.isEmpty() && d.documents.isEmpty()) {
        auto* note = new QVBoxLayout;
        note->setContentsMargins(0, 40, 0, 40);
        note->setSpacing(8);
        QLabel* first =
            plainLabel(SectionsText::nothingHereYet(), 12, QFont::Normal, ThemeV2::text3(), pane);
        first->setObjectName(u"nothingHereLabel"_s);
        note->addWidget(first, 0, Qt::AlignHCenter);
        QLabel* second = plainLabel(SectionsText::nothingHereDetail(d.client.name), 11,
                                    QFont::Normal, ThemeV2::text3(), pane);
        second->setObjectName(u"nothingHereDetailLabel"_s);
        second->setWordWrap(true);
        second->setAlignment(Qt::AlignHCenter);
        note->addWidget(second);
        column->addLayout(note);
    }
    column->addStretch(1);

    const int scroll = m_detailScroll->verticalScrollBar()->value();
    letPaneGo();
    m_paneHost->layout()->addWidget(pane);
    m_pane = pane;
    m_detailScroll->verticalScrollBar()->setValue(scroll);
    m_detailStack->setCurrentWidget(m_detailScroll);
    // The list was made before the header's button, the detail after everything: Tab takes
    // them as they are drawn.
    FocusOrder::followLayout(this);
}

void MacClientsV2::letPaneGo()
{
    if (!m_pane)
        return;
    m_paneHost->layout()->removeWidget(m_pane);
    // No control of it is a Tab stop, or one a closing sheet gives the focus back to, until it
    // is deleted: that focus would go with it.
    for (QWidget* control : m_pane->findChildren<QWidget*>())
        control->setFocusPolicy(Qt::NoFocus);
    // Hiding a pane tells assistive technology of each widget in it, and a screen reader asks
    // after every one: a pane going away at once is deleted as it stands. One holding the focus
    // hands it to the section's first control, as a sheet whose opener went does; hidden only
    // when there is none, so that Qt moves the focus on.
    if (m_pane->isAncestorOf(window()->focusWidget())) {
        if (QWidget* first = FocusOrder::firstNamedStop(this))
            first->setFocus(Qt::OtherFocusReason);
        else
            m_pane->hide();
    }
    // Out of the host's sight until then, so nothing painted first shows it under the new one.
    m_pane->move(-m_pane->width() - 1, 0);
    m_pane->deleteLater();
    m_pane = nullptr;
}

void MacClientsV2::editShown()
{
    const std::optional<Client> shown = m_model.selected();
    if (!shown)
        return;
    // The record as stored now, not the one the pane was drawn from.
    const std::optional<Client> stored = m_model.storedClient(shown->id);
    if (!stored)
        return;
    if (m_sheet)
        m_sheet->dismiss();
    auto* sheet = new MacClientFormSheet(stored, m_clock, m_dialogs, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &MacClientFormSheet::saved, &m_model, &ClientsModel::saveEdited);
    m_sheet = sheet;
    SheetLayer::open(sheet);
}

void MacClientsV2::deleteShown()
{
    const std::optional<Client> shown = m_model.selected();
    if (!shown)
        return;
    ConfirmRequest request;
    request.title = SectionsText::deleteClientTitle(shown->name);
    request.confirmLabel = SectionsText::deleteLabel();
    request.cancelLabel = SectionsText::cancelLabel();
    request.destructive = true;
    m_dialogs.confirm(this, request, this, [this, id = shown->id](bool confirmed) {
        if (confirmed)
            m_model.deleteClient(id);
    });
}
