#include "ui/DialogService.h"

#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DialogService::~DialogService() = default;

namespace {

// Calls `done` only while the caller's context (if any) still lives.
template <typename Done>
auto guarded(QObject* context, Done done)
{
    return [hasContext = context != nullptr, guard = QPointer<QObject>(context),
            done = std::move(done)](auto&&... args) {
        if ((hasContext && !guard) || !done)
            return;
        done(std::forward<decltype(args)>(args)...);
    };
}

QString cssColor(const QColor& c)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A question or a message in the app's own look: the title as its first line, the text under
// it, the buttons at the foot. It opens as a sheet in the parent's window.
QDialog* messageSheet(QWidget* parent, const QString& title, const QString& text)
{
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(u"messageSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(title);
    sheet->setFixedWidth(400);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(8);
    auto* heading = new QLabel(title, sheet);
    heading->setObjectName(u"sheetTitleLabel"_s);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(ThemeV2::font(14, QFont::DemiBold));
    ThemeV2::bindForeground(heading, ThemeV2::text1());
    column->addWidget(heading);
    if (!text.isEmpty()) {
        auto* body = new QLabel(text, sheet);
        body->setObjectName(u"sheetTextLabel"_s);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setFont(ThemeV2::font(12));
        ThemeV2::bindForeground(body, ThemeV2::text2());
        column->addWidget(body);
    }
    column->addSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    column->addLayout(row);
    return sheet;
}

enum class ButtonLook
{
    plain,
    primary,
    destructive
};

QPushButton* sheetButton(QDialog* sheet, const QString& label, ButtonLook look)
{
    auto* button = new QPushButton(label, sheet);
    button->setFont(ThemeV2::font(12, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("destructive", look == ButtonLook::destructive);
    // White reads under 4.5:1 as drawn on the red (2.8:1 in the dark appearance); on these
    // deeper reds at 5.4:1 or more.
    static const ThemeColor destructiveFill(ThemeV2::redText().light(), QColor(186, 44, 34));
    const QColor fill = look == ButtonLook::primary       ? ThemeV2::accent().resolved(sheet)
                        : look == ButtonLook::destructive ? destructiveFill.resolved(sheet)
                                                          : ThemeV2::ink().at(0.08).resolved(sheet);
    const QColor ink =
        look == ButtonLook::plain ? ThemeV2::text1().resolved(sheet) : QColor(Qt::white);
    // The focus ring lies on the sheet around the fill, not over it, and alone: no style box
    // behind the text.
    button->setStyleSheet(
        u"QPushButton { background:%1; color:%2; border:none; border-radius:7px;"
        " padding:6px 16px; min-width:64px; }"
        " QPushButton:focus { border:2px solid %3; padding:4px 14px; background-clip:padding;"
        " outline:none; }"_s.arg(cssColor(fill), cssColor(ink),
                                 cssColor(ThemeV2::focusRing().resolved(sheet))));
    qobject_cast<QHBoxLayout*>(sheet->layout()->itemAt(sheet->layout()->count() - 1)->layout())
        ->addWidget(button);
    return button;
}

// A save dialog that completes the name typed with the chosen type's extension before it
// accepts, so its own replace question is asked for the file that will be written: "J. Smith"
// with "J. Smith.csv" beside it asks, though the name already has a dot in it.
class SaveFileDialog final : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        auto* name = findChild<QLineEdit*>(u"fileNameEdit"_s);
        const QStringList files = selectedFiles();
        if (name && files.size() == 1 && !QFileInfo(files.constFirst()).isDir()) {
            const QString typed = name->text();
            // Several quoted names, a folder or ".." are the dialog's own to handle.
            if (!typed.isEmpty() && !typed.startsWith(u'"') && typed != u".."_s) {
                const QString completed =
                    DialogService::withTypeExtension(typed, selectedNameFilter());
                if (completed != typed)
                    name->setText(completed);
            }
        }
        QFileDialog::accept();
    }
};

QFileDialog* fileDialog(QWidget* parent, const FileRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog* dialog =
        mode == QFileDialog::AcceptSave
            ? new SaveFileDialog(parent, request.title, request.suggestedPath, request.filter)
            : new QFileDialog(parent, request.title, request.suggestedPath, request.filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog;
}

void runFileDialog(QFileDialog* dialog, QObject* context,
                   std::function<void(const QString& path)> chosen)
{
    auto answer = guarded(context, std::move(chosen));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList files = dialog->selectedFiles();
        answer(result == QDialog::Accepted && !files.isEmpty() ? files.constFirst() : QString());
    });
    dialog->open();
}

// The extensions a type filter names, in order: "PDF (*.pdf)" gives "pdf"; patterns with
// wildcards past "*." ("*", "*.*", "*.htm?") give none.
QStringList typeExtensions(const QString& filter)
{
    QString patterns = filter;
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    if (open >= 0 && close > open)
        patterns = filter.mid(open + 1, close - open - 1);
    QStringList out;
    for (const QString& pattern : patterns.split(u' ', Qt::SkipEmptyParts)) {
        if (!pattern.startsWith(u"*."_s))
            continue;
        const QString extension = pattern.mid(2);
        if (!extension.isEmpty() && !extension.contains(u'*') && !extension.contains(u'?')
            && !extension.contains(u'['))
            out << extension;
    }
    return out;
}

} // namespace

void QtDialogService::message(QWidget* parent, MessageKind kind, const QString& title,
                              const QString& text, QObject* context, std::function<void()> closed)
{
    Q_UNUSED(kind);
    QDialog* sheet = messageSheet(parent, title, text);
    QPushButton* ok = sheetButton(sheet, u"OK"_s, ButtonLook::primary);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, sheet, &QDialog::accept);
    QObject::connect(sheet, &QDialog::finished, sheet,
                     [answer = guarded(context, std::move(closed))](int) { answer(); });
    SheetLayer::open(sheet);
}

void QtDialogService::confirm(QWidget* parent, const ConfirmRequest& request, QObject* context,
                              std::function<void(bool confirmed)> answered)
{
    QDialog* sheet = messageSheet(parent, request.title, request.text);
    QPushButton* no =
        sheetButton(sheet, request.cancelLabel.isEmpty() ? u"Cancel"_s : request.cancelLabel,
                    ButtonLook::plain);
    no->setObjectName(u"cancelButton"_s);
    QPushButton* yes =
        sheetButton(sheet, request.confirmLabel.isEmpty() ? u"OK"_s : request.confirmLabel,
                    request.destructive ? ButtonLook::destructive : ButtonLook::primary);
    yes->setObjectName(u"confirmButton"_s);
    // A destructive question defaults to the safe answer; Escape rejects, as Cancel does.
    (request.destructive ? no : yes)->setDefault(true);
    QObject::connect(no, &QPushButton::clicked, sheet, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, sheet, &QDialog::accept);
    QObject::connect(sheet, &QDialog::finished, sheet,
                     [answer = guarded(context, std::move(answered))](int result) {
                         answer(result == QDialog::Accepted);
                     });
    SheetLayer::open(sheet);
}

void QtDialogService::choose(QWidget* parent, const ChoiceRequest& request, QObject* context,
                             std::function<void(ChoiceAnswer answer)> answered)
{
    QDialog* sheet = messageSheet(parent, request.title, request.text);
    QPushButton* second = sheetButton(sheet, request.secondLabel, ButtonLook::plain);
    second->setObjectName(u"secondChoiceButton"_s);
    QPushButton* first = sheetButton(sheet, request.firstLabel, ButtonLook::primary);
    first->setObjectName(u"firstChoiceButton"_s);
    first->setDefault(true);
    constexpr int secondResult = 2;
    QObject::connect(first, &QPushButton::clicked, sheet, &QDialog::accept);
    QObject::connect(second, &QPushButton::clicked, sheet, [sheet] { sheet->done(secondResult); });
    // Escape and the close button reject: no answer was given.
    QObject::connect(sheet, &QDialog::finished, sheet,
                     [answer = guarded(context, std::move(answered))](int result) {
                         answer(result == QDialog::Accepted ? ChoiceAnswer::first
                                : result == secondResult    ? ChoiceAnswer::second
                                                            : ChoiceAnswer::dismissed);
                     });
    SheetLayer::open(sheet);
    // The sheet opens on the default answer; Tab moves to the other one.
    first->setFocus(Qt::OtherFocusReason);
}

void QtDialogService::openFile(QWidget* parent, const FileRequest& request, QObject* context,
                               std::function<void(const QString& path)> chosen)
{
    runFileDialog(fileDialog(parent, request, QFileDialog::AcceptOpen), context, std::move(chosen));
}

void QtDialogService::chooseSavePath(
    QWidget* parent, const FileRequest& request, QObject* context,
    std::function<void(const QString& path, const QString& filter)> chosen)
{
    QFileDialog* dialog = fileDialog(parent, request, QFileDialog::AcceptSave);
    // The dialog adds the chosen type's extension to a bare name itself, before it asks
    // about replacing a file of that name.
    const auto suffixOf = [](const QString& filter) {
        return typeExtensions(filter).value(0);
    };
    dialog->setDefaultSuffix(suffixOf(request.filter.section(u";;"_s, 0, 0)));
    QObject::connect(
        dialog, &QFileDialog::filterSelected, dialog,
        [dialog, suffixOf](const QString& filter) { dialog->setDefaultSuffix(suffixOf(filter)); });
    auto answer = guarded(context, std::move(chosen));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList files = dialog->selectedFiles();
        const bool accepted = result == QDialog::Accepted && !files.isEmpty();
        answer(accepted ? files.constFirst() : QString(), dialog->selectedNameFilter());
    });
    dialog->open();
}

void DialogService::saveFile(QWidget* parent, const FileRequest& request, QObject* context,
                             std::function<void(const QString& path)> chosen)
{
    chooseSavePath(parent, request, context,
                   [this, window = QPointer<QWidget>(parent), context, chosen = std::move(chosen),
                    offered = request.filter](const QString& path, const QString& filter) {
                       if (!chosen)
                           return;
                       const QString completed =
                           withTypeExtension(path, filter.isEmpty() ? offered : filter);
                       if (completed == path || !QFileInfo::exists(completed)) {
                           chosen(completed);
                           return;
                       }
                       // A dialog that could not complete the name asked about the name as typed,
                       // not about the file that will be written.
                       ConfirmRequest replace;
                       replace.title =
                           u"\u201C%1\u201D already exists."_s.arg(QFileInfo(completed).fileName());
                       replace.text = u"Do you want to replace it?"_s;
                       replace.confirmLabel = u"Replace"_s;
                       replace.destructive = true;
                       confirm(window, replace, context, [chosen, completed](bool yes) {
                           chosen(yes ? completed : QString());
                       });
                   });
}

QString DialogService::withTypeExtension(const QString& path, const QString& filter)
{
    const QStringList extensions = typeExtensions(filter.section(u";;"_s, 0, 0));
    const QString name = QFileInfo(path).fileName();
    if (path.isEmpty() || name.isEmpty() || extensions.isEmpty())
        return path;
    for (const QString& extension : extensions) {
        if (name.endsWith(u'.' + extension, Qt::CaseInsensitive))
            return path;
    }
    // "report." takes the extension after its own dot.
    return path + (path.endsWith(u'.') ? QString() : u"."_s) + extensions.constFirst();
}
