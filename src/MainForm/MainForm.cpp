// SPDX-License-Identifier: MIT
#include "MainForm/MainForm.h"

#include "core/Version.h"
#include "Ekran/CampaignPictures.h"
#include "MainForm/IdlePicture.h"
#include "MainForm/PriceLabel.h"
#include "core/Error.h"
#include "platform/ErrorHandler.h"
#include "platform/Fonts.h"
#include "core/StartMarks.h"
#include "core/Formats.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The logo's distance from the right edge of the idle layer, as designed (1226 - 934 - 249).
constexpr int kLogoRightGap = 43;
// The header's line under the unit row, and the header's height, as designed.
constexpr int kSeparatorTop = 150;
constexpr int kHeaderHeight = 159;

// Key preview: every character typed into the window, whichever child has the focus, goes to the
// window's key handler and no further. Other windows (a message box, the settings dialog) keep theirs.
class KeyPreview : public QObject {
public:
    explicit KeyPreview(TfrMainForm* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        if (static_cast<QWidget*>(watched)->window() != form_)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        QString text = key->text();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            text = QStringLiteral("\r");
        if (text.isEmpty())
            return false;
        for (const QChar c : text)
            form_->FormKeyPress(c);
        return true;
    }

private:
    TfrMainForm* form_;
};

// A label over the window that takes no focus and no click, so scans go on; hidden until drawn.
QLabel* passiveLabel(QWidget* parent, const QString& name, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

// Header labels are sized to their text; a label keeps its top, so its bottom stays on its line.
void setSizedText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

} // namespace

// The pictures are compiled into the static library; its resources are not registered on their own.
static void initResources()
{
    Q_INIT_RESOURCE(MainForm);
}

TfrMainForm::TfrMainForm(sorvelin::ScreenModel& model, const sorvelin::ekran::EkranSettings& screen,
                         QWidget* parent)
    : QWidget(parent), model_(model), ekran_(screen), ui(std::make_unique<Ui::TfrMainForm>())
{
    sorvelin::MarkStart("pencere kuruluyor");
    initResources();
    sorvelin::RegisterFontSubstitutes();
    ui->setupUi(this);
    sorvelin::MarkStart("pencere: setupUi");
    setObjectName(QStringLiteral("frMainForm"));

    rowPanels_ = {ui->pn_SatisFiyati, ui->pn_Fiyati1, ui->pn_Fiyati2,
                  ui->pn_Fiyati3,     ui->pn_Fiyati4, ui->pn_Fiyati5};
    captionLabels_ = {ui->LB_SatisFiyati, ui->LB_Fiyati1, ui->LB_Fiyati2,
                      ui->LB_Fiyati3,     ui->LB_Fiyati4, ui->LB_Fiyati5};
    valueLabels_ = {ui->Ed_SatisFiyati, ui->Ed_Fiyati1, ui->Ed_Fiyati2,
                    ui->Ed_Fiyati3,     ui->Ed_Fiyati4, ui->Ed_Fiyati5};

    setUpLayers();
    sorvelin::MarkStart("pencere: resimler");
    setUpFonts();
    placeHeaderLabels();
    sorvelin::MarkStart("pencere: yazı tipleri");
    for (TPriceLabel* label : valueLabels_)
        label->anchorToDesign();
    for (QWidget* row : rowPanels_)
        row->hide();
    setUpFrames();
    setUpActions();
    setUpClock();
    qApp->installEventFilter(new KeyPreview(this));
    setUpNotice();
    setUpUnitPrice();
    setUpLastKnown();
    setUpScreen();
    setUpDark();
    followModel();
    sorvelin::MarkStart("pencere kuruldu");
}

// The idle layer lies on top of the product layer and covers exactly its area.
void TfrMainForm::setUpLayers()
{
    layers_ = new QStackedLayout(ui->pn_Katmanlar);
    layers_->setStackingMode(QStackedLayout::StackAll);
    layers_->addWidget(ui->pn_Main);
    layers_->addWidget(ui->PN_Resim);
    ui->PN_Resim->raise();

    QPalette black = ui->PN_Resim->palette();
    black.setColor(QPalette::Window, Qt::black);
    ui->PN_Resim->setPalette(black);
    ui->cxImage1->setPixmap(QPixmap(QStringLiteral(":/MainForm/logo.png")));
    auto* shadow = new QGraphicsDropShadowEffect(ui->cxImage1);
    shadow->setBlurRadius(8);
    shadow->setOffset(3, 3);
    shadow->setColor(QColor(0, 0, 0, 180));
    ui->cxImage1->setGraphicsEffect(shadow);
    ui->cxImage1->raise();
    ui->PN_Resim->installEventFilter(this);
    // Decoding the 1792 x 1024 picture takes tens of milliseconds: done at the first paint, it runs inside
    // the opening timer's 100 ms, which the window arms when shown, instead of before the window shows.
    ui->cxImage1x->setPixmapWhenNeeded([] {
        QPixmap picture(QStringLiteral(":/MainForm/idle.png"));
        sorvelin::MarkStart("boşta resmi okundu");
        return picture;
    });
}

// The status bar's and the boxes' look, which Designer cannot store.
void TfrMainForm::setUpFrames()
{
    ui->RzStatusBar1->setStyleSheet(QStringLiteral("#RzStatusBar1 { background: qlineargradient(x1:0, y1:0, "
                                                   "x2:0, y2:1, stop:0 #fbfbfb, stop:1 #d8d8d8); }"));
    for (QLabel* pane : {ui->RzVersiyon, ui->SB_Unvani, ui->rzclcksts1})
        pane->setIndent(4);
    ui->rzclcksts1->setAlignment(Qt::AlignCenter);
    ui->RzSeparator1->setStyleSheet(QStringLiteral(
        "#RzSeparator1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #404040, stop:1 "
        "transparent); }"));
    for (QWidget* row : rowPanels_) {
        QWidget* box = row->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        box->setStyleSheet(
            QStringLiteral("#%1 { border: 1px solid #9a9a9a; border-radius: 6px; }").arg(box->objectName()));
    }
}

void TfrMainForm::setUpActions()
{
    for (QAction* action : {ui->ac_bul, ui->ac_sifirla, ui->ac_acilis, ui->ac_DBAyarlar})
        addAction(action);
    connect(ui->ac_bul, &QAction::triggered, this, &TfrMainForm::ac_bulExecute);
    connect(ui->ac_sifirla, &QAction::triggered, this, &TfrMainForm::ac_sifirlaExecute);
    connect(ui->ac_acilis, &QAction::triggered, this, &TfrMainForm::ac_acilisExecute);
    connect(ui->ac_DBAyarlar, &QAction::triggered, this, &TfrMainForm::ac_DBAyarlarExecute);
}

// Over the bottom of the picture or the prices; it takes no focus and no click, so scans go on.
void TfrMainForm::setUpNotice()
{
    notice_ = passiveLabel(ui->pn_Katmanlar, QStringLiteral("pn_Uyari"), Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setFont(sorvelin::PixelFont(QStringLiteral("Verdana"), 27, true));
    notice_->setStyleSheet(QStringLiteral("#pn_Uyari { background: rgba(150, 0, 0, 230); color: white; padding: 8px; }"));
    ui->pn_Katmanlar->installEventFilter(this);
}

// Right of the main price's box, where the struck sales price stands under a discount; it goes with
// the row panel that holds the main price.
void TfrMainForm::setUpUnitPrice()
{
    unitPrice_ =
        passiveLabel(ui->pn_SatisFiyati, QStringLiteral("Ed_BirimFiyat"), Qt::AlignLeft | Qt::AlignVCenter);
    percentHome_ = ui->LB_Indirim->geometry();
}

// The window draws what the model shows, whenever it changes; the boxes of the start-up are its own.
void TfrMainForm::followModel()
{
    using sorvelin::ScreenModel;
    connect(&model_, &ScreenModel::shownChanged, this, [this] { sorvelin::Guarded([this] { drawShown(); }); });
    connect(&model_, &ScreenModel::notFoundChanged, this, &TfrMainForm::drawNotFound);
    connect(&model_, &ScreenModel::noticeChanged, this, &TfrMainForm::drawNotice);
    connect(&model_, &ScreenModel::headingsLoaded, this, &TfrMainForm::drawCaptions);
    connect(&model_, &ScreenModel::darkChanged, this, [this] { sorvelin::Guarded([this] { drawDark(); }); });
    connect(&model_, &ScreenModel::countdownChanged, this,
            [this](int remaining) { setWindowTitle(QString::number(remaining)); });
    connect(&model_, &ScreenModel::startupMessage, this, &sorvelin::ShowMessage);
    connect(&model_, &ScreenModel::startupMessageWithdrawn, this, &sorvelin::DismissMessage);
}

TfrMainForm::~TfrMainForm() = default;

void TfrMainForm::setUpScreen()
{
    // Over the middle of the idle view; like the notice it takes no focus and no click.
    notFound_ = passiveLabel(ui->PN_Resim, QStringLiteral("pn_Bulunamadi"), Qt::AlignCenter);
    notFound_->setFont(sorvelin::PixelFont(QStringLiteral("Verdana"), 44, true));
    notFound_->setStyleSheet(QStringLiteral(
        "#pn_Bulunamadi { background: rgba(128, 0, 0, 235); color: white; border-radius: 14px; padding: 22px 40px; }"));

    if (!ekran_.resimKlasoru.isEmpty()) {
        pictures_ = std::make_unique<sorvelin::ekran::CampaignPictures>(
            sorvelin::ekran::CampaignFolderPath(ekran_), std::chrono::seconds(ekran_.resimSuresi));
        // Pictures are read at the size they are shown at, and again when that changes.
        pictures_->setScreenSize(ui->cxImage1x->pixelSize());
        connect(ui->cxImage1x, &TIdlePicture::pixelSizeChanged, pictures_.get(),
                &sorvelin::ekran::CampaignPictures::setScreenSize);
        // The shop's own pictures stand alone; the logo belongs to the built-in one.
        connect(pictures_.get(), &sorvelin::ekran::CampaignPictures::pictureChanged, this,
                [this](const QImage& image) {
                    ui->cxImage1x->setPixmap(QPixmap::fromImage(image));
                    ui->cxImage1->hide();
                });
        connect(pictures_.get(), &sorvelin::ekran::CampaignPictures::builtInPicture, this, [this] {
            ui->cxImage1x->setPixmap(QPixmap(QStringLiteral(":/MainForm/idle.png")));
            ui->cxImage1->show();
        });
    }
}

// Over the whole window, status bar and all; it takes no focus and no click, so a scan still reaches
// the window.
void TfrMainForm::setUpDark()
{
    dark_ = new QWidget(this);
    dark_->setObjectName(QStringLiteral("pn_Karanlik"));
    dark_->setFocusPolicy(Qt::NoFocus);
    dark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dark_->setAutoFillBackground(true);
    QPalette black = dark_->palette();
    black.setColor(QPalette::Window, Qt::black);
    dark_->setPalette(black);
    dark_->setGeometry(rect());
    drawDark();
}

void TfrMainForm::setProductLayer(QWidget* layer)
{
    if (fittedLayer_ || !layer)
        return;
    fittedLayer_ = layer;
    // The designed product layer leaves the stack and is never filled again: only what is on the
    // screen is drawn.
    layer->setParent(ui->pn_Katmanlar);
    layers_->removeWidget(ui->pn_Main);
    ui->pn_Main->hide();
    layers_->insertWidget(0, layer);
    layer->show();
    ui->PN_Resim->raise();
    notice_->raise();
    layout()->setContentsMargins(QMargins());
    ui->RzSizeGrip->hide();
}

void TfrMainForm::setUpFonts()
{
    // Designer stores point sizes only; the form is laid out in pixels, so the sizes are set here.
    setFont(sorvelin::PixelFont(QStringLiteral("Tahoma"), 11));

    const QFont caption = sorvelin::PixelFont(QStringLiteral("Verdana"), 27);
    const QFont value = sorvelin::PixelFont(QStringLiteral("Verdana"), 27, true);
    for (QLabel* label : {ui->cxLabel2, ui->cxLabel1, ui->cxLabel4, ui->cxLabel3, ui->LB_Birim, ui->cxLabel9})
        label->setFont(caption);
    for (QLabel* label : {ui->Ed_barkod, ui->Ed_urunadi, ui->Ed_Birim})
        label->setFont(value);
    for (QLabel* label : captionLabels_)
        label->setFont(caption);
    for (QLabel* label :
         {ui->LB_esit, ui->cxLabel6, ui->cxLabel15, ui->cxLabel13, ui->cxLabel11, ui->cxLabel8}) {
        label->setFont(caption);
        label->adjustSize();
    }

    QFont struck = sorvelin::PixelFont(QStringLiteral("Tahoma"), 34, true);
    struck.setStrikeOut(true);
    ui->Ed_EskiFiyat->setFont(struck);
    ui->LB_Indirim->setFont(sorvelin::PixelFont(QStringLiteral("Verdana"), 27, true));
    for (QLabel* label : {ui->Ed_EskiFiyat, ui->LB_Indirim})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette struckColour = ui->Ed_EskiFiyat->palette();
    struckColour.setColor(QPalette::WindowText, QColor(64, 64, 64));
    ui->Ed_EskiFiyat->setPalette(struckColour);

    const QFont price = sorvelin::PixelFont(QStringLiteral("Tahoma"), 80, true);
    for (TPriceLabel* label : valueLabels_) {
        label->setFont(price);
        QPalette maroon = label->palette();
        maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
        label->setPalette(maroon);
        label->adjustSize();
    }
    ui->LB_Indirim->setPalette(valueLabels_[0]->palette());
}

void TfrMainForm::placeHeaderLabels()
{
    const struct {
        int line;
        std::array<QLabel*, 3> labels;
    } rows[] = {
        {48, {ui->cxLabel2, ui->cxLabel1, ui->Ed_barkod}},
        {96, {ui->cxLabel4, ui->cxLabel3, ui->Ed_urunadi}},
        {144, {ui->LB_Birim, ui->cxLabel9, ui->Ed_Birim}},
    };
    for (const auto& row : rows) {
        for (QLabel* label : row.labels) {
            label->adjustSize();
            label->move(label->x(), row.line - label->height());
        }
    }
    ui->RzSeparator1->move(ui->RzSeparator1->x(), kSeparatorTop);
    ui->RzPanel1->setFixedHeight(kHeaderHeight);
}

void TfrMainForm::layoutIdleLayer()
{
    QWidget* layer = ui->PN_Resim;
    ui->cxImage1x->setGeometry(layer->contentsRect());
    ui->cxImage1->move(layer->width() - kLogoRightGap - ui->cxImage1->width(), ui->cxImage1->y());
}

void TfrMainForm::setUpClock()
{
    clockTimer_.setSingleShot(true);
    clockTimer_.setTimerType(Qt::PreciseTimer);
    connect(&clockTimer_, &QTimer::timeout, this, &TfrMainForm::tickClock);
    tickClock();
}

void TfrMainForm::tickClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    ui->rzclcksts1->setText(sorvelin::ClockText(now));
    // Next tick just after the next full second, so the seconds change when the wall clock's do.
    clockTimer_.start(1000 - now.time().msec() + 5);
}

bool TfrMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->PN_Resim && event->type() == QEvent::Resize)
        layoutIdleLayer();
    if (watched == ui->pn_Katmanlar && event->type() == QEvent::Resize)
        placeNotice();
    return QWidget::eventFilter(watched, event);
}

void TfrMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (dark_)
        dark_->setGeometry(rect());
}

void TfrMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // a window restored by the window manager is not shown anew
    if (!centred_ && isWindow() && !screenFit()) {
        centred_ = true;
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    FormShow();
}

TfrMainForm::OpeningState TfrMainForm::openingState() const
{
    return model_.opening();
}

bool TfrMainForm::isReady() const
{
    return model_.isReady();
}

const QString& TfrMainForm::barcodeBuffer() const
{
    return model_.buffer();
}

int TfrMainForm::idleTicks() const
{
    return model_.idleTicks();
}

QTimer& TfrMainForm::barcodeTimer()
{
    return model_.countdownTimer();
}

QTimer& TfrMainForm::openingTimer()
{
    return model_.openingTimer();
}

QTimer& TfrMainForm::notFoundTimer()
{
    return model_.notFoundTimer();
}

void TfrMainForm::ac_sifirlaExecute()
{
    sorvelin::Guarded([this] { model_.reset(); });
}

void TfrMainForm::ac_bulExecute()
{
    sorvelin::Guarded([this] { model_.lookup(); });
}

void TfrMainForm::FormKeyPress(QChar key)
{
    model_.key(key);
}

void TfrMainForm::takeScan(const QString& code)
{
    model_.typeScan(code);
}

void TfrMainForm::Timer_BarkodTimer()
{
    model_.tick();
}

void TfrMainForm::FormShow()
{
    ui->RzVersiyon->setText(QStringLiteral("Versiyon:") + sorvelin::ProductVersion());
    model_.windowShown();
}

void TfrMainForm::ac_acilisExecute()
{
    model_.runOpening();
}

void TfrMainForm::ac_DBAyarlarExecute()
{
    Q_EMIT settingsRequested();
}

// ---- Drawing the model ----

void TfrMainForm::drawShown()
{
    drawLastKnown();
    keepLayerAboveNotice();
    using Shown = sorvelin::ScreenModel::Shown;
    switch (model_.shown()) {
    case Shown::Idle:
        clearProduct();
        setSizedText(ui->Ed_barkod, QString());
        showIdleLayer();
        return;
    case Shown::Pending:
        // The product layer stays with its barcode until the answer comes; what it said of the
        // product before is gone.
        clearProduct();
        return;
    case Shown::Product:
        drawProduct(model_.product());
        return;
    }
}

void TfrMainForm::clearProduct()
{
    if (fittedLayer_)
        return;
    setSizedText(ui->Ed_urunadi, QString());
    setSizedText(ui->Ed_Birim, QString());
    for (TPriceLabel* label : valueLabels_)
        label->setText(QString());
    unitPrice_->hide();
}

void TfrMainForm::showIdleLayer()
{
    // The pictures begin again with the first one after a product, and run on through idle resets.
    const bool fromProduct = ui->PN_Resim->isHidden();
    if (!fittedLayer_) {
        for (QWidget* row : rowPanels_)
            row->hide();
    }
    ui->PN_Resim->show();
    if (pictures_ && !model_.dark() && (fromProduct || !pictures_->isRunning()))
        pictures_->start();
}

void TfrMainForm::drawDark()
{
    const bool dark = model_.dark();
    dark_->setVisible(dark);
    if (dark)
        dark_->raise();
    if (!pictures_)
        return;
    if (dark)
        pictures_->stop();
    else if (!ui->PN_Resim->isHidden())
        pictures_->start(); // the idle view's pictures begin again, as after a product
}

void TfrMainForm::drawProduct(const sorvelin::ProductView& product)
{
    ui->PN_Resim->hide();
    if (pictures_)
        pictures_->stop();
    if (fittedLayer_)
        return; // the layer on the screen draws the product
    setSizedText(ui->Ed_barkod, product.barcode);
    setSizedText(ui->Ed_urunadi, product.name);
    setSizedText(ui->Ed_Birim, product.unit);
    for (std::size_t i = 0; i < rowPanels_.size(); ++i) {
        // A label's amount takes row 0 under its own caption; the next scan gets heading 0 back.
        captionLabels_[i]->setText(product.rows[i].caption);
        rowPanels_[i]->setVisible(product.rows[i].shown);
        if (product.rows[i].shown)
            valueLabels_[i]->setPriceText(product.rows[i].text);
    }
    drawDiscount(product);
    drawUnitPrice(product);
}

// The campaign price takes the first box, the largest price, under its own caption; the sales price
// stands struck through beside it, in the room right of the boxes, with the percent off below it.
void TfrMainForm::drawDiscount(const sorvelin::ProductView& product)
{
    const bool discounted = product.discount.has_value();
    ui->Ed_EskiFiyat->setVisible(discounted);
    ui->LB_Indirim->setVisible(discounted && !product.discount->percentText.isEmpty());
    if (!discounted) {
        ui->Ed_EskiFiyat->clear();
        ui->LB_Indirim->clear();
        return;
    }
    const sorvelin::PriceRow& campaign = product.rows[product.mainRow()];
    captionLabels_[0]->setText(campaign.caption);
    valueLabels_[0]->setPriceText(campaign.text);
    rowPanels_[0]->show();
    rowPanels_[product.mainRow()]->hide();
    ui->Ed_EskiFiyat->setText(product.struckText());
    ui->LB_Indirim->setText(product.discount->percentText);
}

// On the caption's line right of the main price's box; under a discount on the line below the struck
// price, the percent off then moving up beside that price. Its type shrinks should the column not hold it.
void TfrMainForm::drawUnitPrice(const sorvelin::ProductView& product)
{
    ui->LB_Indirim->setGeometry(percentHome_);
    const auto first = std::find_if(rowPanels_.begin(), rowPanels_.end(),
                                    [](const QWidget* row) { return !row->isHidden(); });
    if (!product.unitPrice.shown || first == rowPanels_.end()) {
        unitPrice_->hide();
        unitPrice_->clear();
        return;
    }
    const QRect column = ui->Ed_EskiFiyat->geometry();
    QRect line(column.x(), captionLabels_[0]->y(), column.width(), captionLabels_[0]->height());
    if (product.discount) {
        line.moveTop(percentHome_.y());
        const QFontMetrics struck(ui->Ed_EskiFiyat->font());
        const int gap = struck.horizontalAdvance(u' ') * 2;
        const int left = column.x() + struck.horizontalAdvance(ui->Ed_EskiFiyat->text()) + gap;
        ui->LB_Indirim->setGeometry(left, column.y(), std::max(0, column.right() + 1 - left),
                                    column.height());
    }
    const QString text = product.unitPrice.caption + QStringLiteral(": ") + product.unitPrice.text;
    QFont font = ui->LB_Indirim->font();
    while (font.pixelSize() > 12 && QFontMetrics(font).horizontalAdvance(text) > line.width())
        font.setPixelSize(font.pixelSize() - 1);
    unitPrice_->setParent(*first);
    unitPrice_->setFont(font);
    unitPrice_->setText(text);
    unitPrice_->setGeometry(line);
    unitPrice_->show();
}

QString TfrMainForm::unitPriceText() const
{
    return unitPrice_->isVisibleTo(this) ? unitPrice_->text() : QString();
}

void TfrMainForm::drawCaptions()
{
    const TFiyatBasGos& headings = model_.headings();
    for (std::size_t i = 0; i < captionLabels_.size(); ++i)
        captionLabels_[i]->setText(headings.Baslik[i]);
}

// Fitted to the screen, the word and the notice grow with it, as the design's sizes would at its
// scale; never below the design's own.
int TfrMainForm::screenType(int designPx, double share) const
{
    if (!fittedLayer_)
        return designPx;
    const QSize area = ui->pn_Katmanlar->size();
    return std::max(designPx, int(std::lround(std::min(area.width(), area.height()) * share)));
}

void TfrMainForm::drawNotFound()
{
    const QString& code = model_.notFoundCode();
    if (code.isEmpty()) {
        notFound_->hide();
        return;
    }
    notFound_->setFont(sorvelin::PixelFont(QStringLiteral("Verdana"), screenType(44, 0.065), true));
    notFound_->setText(QStringLiteral("Ürün bulunamadı\n") + code);
    notFound_->adjustSize();
    const QRect area = ui->PN_Resim->rect();
    notFound_->resize(std::min(notFound_->width(), area.width() - 20), notFound_->height());
    notFound_->move(area.center() - notFound_->rect().center());
    notFound_->show();
    notFound_->raise();
}

// The header's barcode row leaves its right part free: the line stands there, in the prices' colour, its
// right edge where the status bar's clock ends.
void TfrMainForm::setUpLastKnown()
{
    lastKnown_ = new QLabel(ui->RzPanel1);
    lastKnown_->setObjectName(QStringLiteral("LB_SonBilinen"));
    lastKnown_->setTextFormat(Qt::PlainText);
    lastKnown_->setFont(sorvelin::PixelFont(QStringLiteral("Verdana"), 22, true));
    QPalette maroon = lastKnown_->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lastKnown_->setPalette(maroon);
    lastKnown_->hide();
}

void TfrMainForm::drawLastKnown()
{
    const QString text = model_.shown() == sorvelin::ScreenModel::Shown::Product && !fittedLayer_
                             ? model_.product().lastKnown
                             : QString();
    lastKnown_->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    setSizedText(lastKnown_, text);
    const int line = ui->Ed_barkod->geometry().bottom() + 1;
    lastKnown_->move(ui->RzPanel1->width() - 10 - lastKnown_->width(), line - lastKnown_->height());
}

QString TfrMainForm::notFoundNotice() const
{
    return notFound_->isVisibleTo(this) ? notFound_->text() : QString();
}

void TfrMainForm::drawNotice()
{
    const QString& text = model_.notice();
    if (text.isEmpty()) {
        notice_->hide();
        keepLayerAboveNotice();
        return;
    }
    notice_->setText(text);
    notice_->show();
    placeNotice();
    notice_->raise();
}

void TfrMainForm::placeNotice()
{
    const QRect area = ui->pn_Katmanlar->rect();
    int height = std::min(area.height(), 110);
    if (fittedLayer_) {
        notice_->setFont(sorvelin::PixelFont(QStringLiteral("Verdana"), screenType(27, 0.04), true));
        height = std::min(area.height(), std::max(height, notice_->heightForWidth(area.width())));
    }
    notice_->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
    keepLayerAboveNotice();
}

// A product shown while the band stands (a last known price) is laid out above the band, not under it;
// the idle view keeps the whole area, the band over its picture.
void TfrMainForm::keepLayerAboveNotice()
{
    if (!fittedLayer_)
        return;
    const bool over = !notice_->isHidden() && model_.shown() == sorvelin::ScreenModel::Shown::Product;
    fittedLayer_->setContentsMargins(0, 0, 0, over ? notice_->height() : 0);
}

QString TfrMainForm::databaseNotice() const
{
    return notice_->isVisibleTo(this) ? notice_->text() : QString();
}

#include "moc_MainForm.cpp"
