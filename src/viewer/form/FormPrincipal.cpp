/*
 * Builds the main window in code: a header panel with fixed positions, a grid that takes the spare
 * height and a bar below. The constructor creates the widgets first, then the data components,
 * then the handlers, and runs the OnCreate hook last. User actions go through dispatched, which
 * hands errors to the event dispatch, while the grid's cell colouring is called directly. Closing
 * runs FormClose, whose outcome decides whether the window stays, hides or is deleted.
 */
#include "viewer/form/FormPrincipal.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/report/Report.h"
#include "platform/ui/EventDispatch.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WaitCursor.h"
#include "platform/widgets/Anchors.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DesignFonts.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "platform/widgets/GradientPanel.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/SeparatorLine.h"
#include "platform/widgets/SystemColors.h"
#include "viewer/form/ButtonPictures.h"
#include "viewer/form/DataSource.h"
#include "viewer/form/ReportDBDataset.h"

namespace {

const QColor kPanelText(0x08, 0x37, 0x72);
const QColor kTitleColor(0x56, 0x7D, 0xB0); // stored colour number 11566422

// Every handler of the window runs through the framework's event dispatch: an error escaping it
// is shown in the framework's error box and the window waits for the next event.
template <class F> auto dispatched(F handler) {
    // The handler is const inside this closure, so a mutable lambda will not compile here.
    // closeEvent reads its own locals straight after the call and so counts on the handler having
    // finished by then.
    return [handler = std::move(handler)](auto&&... args) { DispatchEvent([&] { handler(args...); }); };
}

// Works on a copy of the widget's palette, so its other colours survive. The role depends on the
// widget: WindowText for labels, ButtonText for buttons, Base and Text for the edit.
void setTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(role, color);
    widget->setPalette(pal);
}

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression.
template <class T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// One hook shared by all windows of the class. It is handed out by reference so that it can be
// assigned, and has to be set before a window is constructed to take effect on it.
std::function<void(TFormPrincipal&)>& TFormPrincipal::OnCreate() {
    static std::function<void(TFormPrincipal&)> hook;
    return hook;
}

TFormPrincipal::TFormPrincipal(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TFormPrincipal"));
    setWindowFlag(Qt::FramelessWindowHint);
    setFont(DesignFont(QStringLiteral("Arial"), 11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, SysColor(COLOR_WINDOW));
    pal.setColor(QPalette::WindowText, SysColor(COLOR_WINDOWTEXT));
    setPalette(pal);
    setAutoFillBackground(true);
    SetCaption("Formul\xE1rio Padr\xE3o");
    resize(848, 516);

    (new QObject(this))->setObjectName(QStringLiteral("AdvPanelStyler1"));
    buildPanel();
    buildGrid();
    eBarra = named(new TGradientPanel(this), "eBarra");
    eBarra->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    eBarra->SetTextColor(kPanelText);
    eBarra->setFixedHeight(36);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(AdvPanel1);
    // Only the grid stretches. At the starting height of 516 it gets 385, after 95 for the panel
    // and 36 for the bar.
    layout->addWidget(Grade, 1);
    layout->addWidget(eBarra);

    buildDataComponents();
    wireHandlers();
    // Last, so the hook receives a window whose widgets, data components and handlers are in
    // place.
    if (OnCreate()) OnCreate()(*this);
}

TFormPrincipal::~TFormPrincipal() {
    // The grid must not call back into a data link that is going away with the window.
    Grade->SetDataLink(nullptr);
}

void TFormPrincipal::buildPanel() {
    AdvPanel1 = named(new TGradientPanel(this), "AdvPanel1");
    AdvPanel1->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    AdvPanel1->SetTextColor(kPanelText);
    AdvPanel1->setFixedHeight(95);
    // The layout has not sized the panel yet, so it gets its design width here; the right margins
    // of the buttons are reckoned from the same 848.
    AdvPanel1->resize(848, 95);

    const QFont labelFont = DesignFont(QStringLiteral("MS Sans Serif"), 11, true);
    const QFont bigFont = DesignFont(QStringLiteral("MS Sans Serif"), 16, true);
    auto label = [&](const char* name, const AnsiString& caption, QRect geometry) {
        TLabel* l = named(new TLabel(AdvPanel1), name);
        l->setFont(labelFont);
        setTextColor(l, QPalette::WindowText, kPanelText);
        l->SetCaption(caption);
        l->setGeometry(geometry);
        return l;
    };
    // Unlike the fixed captions made by label, these hold values that change, so AutoSize is on
    // and the rectangle gives just a position and a nominal width of 1.
    auto display = [&](const char* name, QPoint topLeft) {
        TLabel* l = named(new TLabel(AdvPanel1), name);
        l->AutoSize = true;
        l->setFont(bigFont);
        setTextColor(l, QPalette::WindowText, SysColor(COLOR_WINDOWTEXT));
        l->setGeometry(QRect(topLeft, QSize(1, 20)));
        l->SetCaption(" ");
        return l;
    };
    auto separator = [&](const char* name, QRect geometry) {
        TSeparatorLine* s = named(new TSeparatorLine(AdvPanel1), name);
        s->setGeometry(geometry);
        return s;
    };
    auto button = [&](const char* name, const AnsiString& caption, QRect geometry, const QPixmap& picture) {
        TGlowButton* b = named(new TGlowButton(AdvPanel1), name);
        b->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
        setTextColor(b, QPalette::ButtonText, Qt::black);
        b->setText(toQString(caption));
        b->SetPicture(picture);
        b->setGeometry(geometry);
        // QRect::right() is the last pixel inside, hence the extra 1: a button at 758, 81 wide,
        // has right() 838 and keeps a margin of 9.
        AnchorTopRight(b, 848 - geometry.right() - 1);
        return b;
    };
    auto picker = [&](const char* name, QRect geometry) {
        TDatePicker* d = named(new TDatePicker(AdvPanel1), name);
        d->setFont(font());
        // Both pickers start from this same fixed moment, not from the current date.
        d->SetDateTime(QDateTime(QDate(2014, 12, 9), QTime(11, 58)));
        d->setGeometry(geometry);
        return d;
    };

    BtConsultar = button("BtConsultar", "Consultar", {758, 11, 81, 26}, SearchPicture());
    // The literal is split because "d" is a hex digit: joined up, the escape would run on and read
    // as \xF3d. The other accented captions continue with letters or signs that are not hex
    // digits.
    Label2 = label("Label2",
                   "C\xF3"
                   "digo",
                   {8, 5, 40, 13});
    eProduto = display("eProduto", {112, 25});
    eCodigo = named(new TDigitEdit(AdvPanel1, 7), "eCodigo");
    eCodigo->setFont(bigFont);
    setTextColor(eCodigo, QPalette::Base, SysColor(COLOR_WINDOW));
    setTextColor(eCodigo, QPalette::Text, SysColor(COLOR_WINDOWTEXT));
    eCodigo->setText(QStringLiteral("0"));
    eCodigo->setGeometry(8, 21, 89, 28);
    Label1 = label("Label1", "Produto", {112, 5, 45, 13});
    RzSeparator1 = separator("RzSeparator1", {112, 20, 313, 1});
    Label3 = label("Label3", "Tipo", {435, 5, 26, 13});
    RzSeparator2 = separator("RzSeparator2", {436, 20, 191, 1});
    eTipo = display("eTipo", {436, 25});
    AdvGlowButton1 = button("AdvGlowButton1", "Imprimir", {758, 43, 81, 26}, PrinterPicture());
    D1 = picker("D1", {8, 69, 89, 21});
    D2 = picker("D2", {99, 69, 89, 21});
    Label4 = label("Label4", "De:", {8, 53, 21, 13});
    Label5 = label("Label5", "At\xE9:", {99, 53, 24, 13});

    // Tab order: BtConsultar, eCodigo, AdvGlowButton1, D1, D2.
    setTabOrder(BtConsultar, eCodigo);
    // Each call places its second widget after its first, so the calls must form a chain in this
    // order.
    setTabOrder(eCodigo, AdvGlowButton1);
    setTabOrder(AdvGlowButton1, D1);
    setTabOrder(D1, D2);
}

void TFormPrincipal::buildGrid() {
    Grade = named(new TDBGrid(this), "Grade");
    Grade->setFont(font());
    const QFont titleFont = DesignFont(QStringLiteral("Arial"), 11);
    // Only PROCESSO passes a width; the other columns hand over -1. The field names must match the
    // dataset's, since a TDataSource answers an unknown one with empty text.
    auto column = [&](const char* field, const AnsiString& title, int width = -1) {
        TGridColumn c;
        c.FieldName = field;
        c.Title = title;
        c.Width = width;
        c.TitleAlignment = Qt::AlignCenter;
        c.TitleFont = titleFont;
        return c;
    };
    Grade->SetColumns({
        column("DATA", "Data"),
        column("HORA", "Hora"),
        column("QUANTIDADE", "Quantidade"),
        column("ESTOQUE_ANTERIOR", "Est. Anterior"),
        column("ESTOQUE_ATUAL", "Est. Atual"),
        column("OPERACAO", "Opera\xE7\xE3o"),
        column("USUARIO", "Usu\xE1rio"),
        column("ENDERECO", "Endere\xE7o IP"),
        column("PROCESSO", "Processo", 300),
    });
}

void TFormPrincipal::wireHandlers() {
    connect(BtConsultar, &QAbstractButton::clicked, this, dispatched([this](bool) {
                // The wait cursor lives inside the handler, so an error unwinding out of it ends
                // the cursor before the dispatch deals with the error.
                const TWaitCursor wait;
                BtConsultarClick(BtConsultar);
            }));
    connect(AdvGlowButton1, &QAbstractButton::clicked, this,
            dispatched([this](bool) { AdvGlowButton1Click(AdvGlowButton1); }));
    Grade->OnTitleBtnClick = dispatched([this](TDBGrid* sender, int acol, const AnsiString& field) {
        const TWaitCursor wait;
        GradeTitleBtnClick(sender, acol, field);
    });
    // Called while painting: the grid itself shows an escaping error once painting is over.
    Grade->OnGetCellParams = [this](TDBGrid* sender, const AnsiString& field, TCellFont& font,
                                    QColor& background, bool highlight) {
        GradeGetCellParams(sender, field, font, background, highlight);
    };
}

void TFormPrincipal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window system's own show (after a restore) is no change of visibility.
    if (!event->spontaneous()) dispatched([this] { FormShow(); })();
}

// The action starts as caHide, which accepts the close and merely hides the window. If FormClose
// throws, completed stays false and the close is refused, whatever action holds by then.
void TFormPrincipal::closeEvent(QCloseEvent* event) {
    TCloseAction action = caHide;
    bool completed = false;
    dispatched([&] {
        FormClose(action);
        completed = true;
    })();
    // An error in the handler leaves the window open, as does caNone.
    if (!completed || action == caNone || action == caMinimize) {
        event->ignore();
        return;
    }
    // Qt looks at this attribute once the close is accepted and then deletes the window itself, so
    // a window closed this way must live on the heap and not be used afterwards.
    if (action == caFree) setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void TFormPrincipal::SetCaption(const AnsiString& caption) {
    setWindowTitle(toQString(caption));
}

AnsiString TFormPrincipal::Caption() const {
    return fromQString(windowTitle());
}

void TFormPrincipal::SetGridDataLink(IGridDataLink* link) {
    Grade->SetDataLink(link);
}

// Changes the existing columns in place and tells the grid once at the end. It has to follow
// SetColumns, because columns set later would come with plain titles again.
void TFormPrincipal::StyleGridTitles() {
    for (int i = 0; i < Grade->ColumnCount(); ++i) {
        TGridColumn& column = Grade->Column(i);
        column.TitleColor = kTitleColor;
        column.TitleFontColor = QColor(0xFF, 0xFF, 0xFF);
        column.TitleFont.setBold(true);
        column.TitleFont.setItalic(false);
        column.TitleFont.setUnderline(false);
        column.TitleFont.setStrikeOut(false);
    }
    Grade->TitlesChanged();
}

// The database is disconnected before the host hears of the closing. An error in either step
// leaves before caFree is set, and closeEvent then keeps the window open.
void TFormPrincipal::FormClose(TCloseAction& action) {
    DisconnectDatabase();
    if (Hooks.NotifyHostClosed) Hooks.NotifyHostClosed(*this);
    action = caFree;
}

void TFormPrincipal::GradeGetCellParams(TDBGrid* sender, const AnsiString&, TCellFont& font,
                                        QColor& background, bool highlight) {
    // The colours follow the row alone: during painting the dataset's current record is the row
    // being painted.
    const IGridDataLink* link = sender ? sender->DataLink() : nullptr;
    const int recNo = link ? link->RecNo() : 0;
    // Record numbers start at 1, so rows 1, 3 and 5 are shaded and 2, 4 and 6 are white. Without a
    // link the number is 0, which gives white.
    background = (recNo % 2 == 1) ? SysColor(COLOR_3DLIGHT) : QColor(0xFF, 0xFF, 0xFF);
    // Comes after the striping because a highlighted cell overrides it; otherwise the font colour
    // stays as the grid passed it.
    if (highlight) {
        background = QColor(0x00, 0x00, 0xFF);
        font.Color = QColor(0xFF, 0xFF, 0xFF);
    }
}

void TFormPrincipal::FormShow() {
    // The tab order begins with BtConsultar, so the focus is set by hand to let the user type a
    // code at once. This runs each time the program shows the window.
    eCodigo->setFocus(Qt::OtherFocusReason);
}
