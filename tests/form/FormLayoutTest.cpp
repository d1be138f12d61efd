#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/report/Report.h"
#include "platform/ui/QtText.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "platform/widgets/GradientPanel.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/SystemColors.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/form/ComponentHandle.h"
#include "viewer/form/DataSource.h"
#include "viewer/form/FormPrincipal.h"
#include "viewer/form/ReportDBDataset.h"

namespace {

class FormLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        form = new TFormPrincipal;
        form->layout()->activate();
    }
    void TearDown() override { delete form; }
    TFormPrincipal* form = nullptr;
};

struct Placement {
    const char* name;
    QRect geometry; // width 0: grows with the text
    const char* text;
    int pixelSize;
    bool bold;
};

TEST_F(FormLayout, EveryControlOfThePanelHasItsNamePlaceFontAndText) {
    const Placement table[] = {
        {"Label2",
         {8, 5, 40, 13},
         "C\xF3"
         "digo",
         11,
         true},
        {"eCodigo", {8, 21, 89, 28}, "0", 16, true},
        {"Label1", {112, 5, 45, 13}, "Produto", 11, true},
        {"RzSeparator1", {112, 20, 313, 1}, nullptr, 0, false},
        {"eProduto", {112, 25, 0, 20}, " ", 16, true},
        {"Label3", {435, 5, 26, 13}, "Tipo", 11, true},
        {"RzSeparator2", {436, 20, 191, 1}, nullptr, 0, false},
        {"eTipo", {436, 25, 0, 20}, " ", 16, true},
        {"Label4", {8, 53, 21, 13}, "De:", 11, true},
        {"Label5", {99, 53, 24, 13}, "At\xE9:", 11, true},
        {"D1", {8, 69, 89, 21}, nullptr, 11, false},
        {"D2", {99, 69, 89, 21}, nullptr, 11, false},
        {"BtConsultar", {758, 11, 81, 26}, "Consultar", 11, false},
        {"AdvGlowButton1", {758, 43, 81, 26}, "Imprimir", 11, false},
    };
    for (const Placement& p : table) {
        SCOPED_TRACE(p.name);
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), form->AdvPanel1);
        EXPECT_EQ(w->pos(), p.geometry.topLeft());
        if (p.geometry.width() > 0) {
            EXPECT_EQ(w->width(), p.geometry.width());
        }
        EXPECT_EQ(w->height(), p.geometry.height());
        if (p.pixelSize) {
            EXPECT_EQ(w->font().pixelSize(), p.pixelSize);
            EXPECT_EQ(w->font().bold(), p.bold);
            EXPECT_EQ(w->font().family(), QStringLiteral("Liberation Sans"));
        }
        if (p.text) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
            if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
            if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
            EXPECT_EQ(text, toQString(p.text));
        }
    }
    EXPECT_TRUE(form->eCodigo->alignment() & Qt::AlignRight);
    EXPECT_EQ(form->eCodigo->maxLength(), 7);
    EXPECT_EQ(form->Label2->palette().color(QPalette::WindowText), QColor(0x08, 0x37, 0x72));
    EXPECT_EQ(form->D1->DateTime(), QDateTime(QDate(2014, 12, 9), QTime(11, 58)));
    EXPECT_EQ(form->D2->DateTime(), QDateTime(QDate(2014, 12, 9), QTime(11, 58)));
    EXPECT_FALSE(form->BtConsultar->Picture().isNull());
    EXPECT_EQ(form->BtConsultar->Picture().size(), QSize(16, 16));
    EXPECT_EQ(form->AdvGlowButton1->Picture().size(), QSize(16, 16));
}

TEST_F(FormLayout, WindowHasThreeAreasAndTheStoredLook) {
    EXPECT_EQ(form->objectName(), QStringLiteral("TFormPrincipal"));
    EXPECT_EQ(form->Caption(), AnsiString("Formul\xE1rio Padr\xE3o"));
    EXPECT_EQ(form->size(), QSize(848, 516));
    EXPECT_EQ(form->AdvPanel1->geometry(), QRect(0, 0, 848, 95));
    EXPECT_EQ(form->Grade->geometry(), QRect(0, 95, 848, 516 - 95 - 36));
    EXPECT_EQ(form->eBarra->geometry(), QRect(0, 516 - 36, 848, 36));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->palette().color(QPalette::Window), SysColor(COLOR_WINDOW));
    EXPECT_EQ(form->AdvPanel1->Color, QColor(0xE9, 0xF1, 0xFA));
    EXPECT_EQ(form->eBarra->ColorMirrorTo, QColor(0xE7, 0xF2, 0xFF));
    EXPECT_NE(form->findChild<QObject*>(QStringLiteral("AdvPanelStyler1")), nullptr);
    EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("Grade")), nullptr);
}

// The component a handle found by name stands for; nullptr when it is no handle of that kind.
template <class T> const void* componentOf(QObject* o) {
    auto* handle = dynamic_cast<TComponentHandle<T>*>(o);
    return handle ? &handle->Component() : nullptr;
}

// A host finds every data component of the window by its name, and the object found stands for
// the window's own component.
TEST_F(FormLayout, DataComponentsAreFoundByName) {
    struct Named {
        const char* Name;
        const void* Component; // the window's component
        const void* (*Found)(QObject*);
    };
    const Named names[] = {
        {"AIBOKV", form->AIBOKV.get(), &componentOf<TLumoIBDatabase>},
        {"Tra_Geral", form->Tra_Geral.get(), &componentOf<TLumoIBTransaction>},
        {"Tra_Consulta", form->Tra_Consulta.get(), &componentOf<TLumoIBTransaction>},
        {"Qry_Geral", form->Qry_Geral.get(), &componentOf<TLumoIBQuery>},
        {"Qry_Consulta", form->Qry_Consulta.get(), &componentOf<TLumoIBQuery>},
        {"Ds_Consulta", form->Ds_Consulta.get(), &componentOf<TDataSource>},
        {"Relatorio", form->Relatorio.get(), &componentOf<report::TReport>},
        {"frxDBDataset1", form->frxDBDataset1.get(), &componentOf<TReportDBDataset>},
    };
    for (const Named& n : names) {
        SCOPED_TRACE(n.Name);
        QObject* found = form->findChild<QObject*>(QString::fromLatin1(n.Name));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->parent(), form);
        EXPECT_EQ(n.Found(found), n.Component);
    }
}

TEST_F(FormLayout, GridHasTheNineColumnsInOrder) {
    const char* fields[] = {"DATA",     "HORA",    "QUANTIDADE", "ESTOQUE_ANTERIOR", "ESTOQUE_ATUAL",
                            "OPERACAO", "USUARIO", "ENDERECO",   "PROCESSO"};
    const char* titles[] = {"Data",           "Hora",       "Quantidade",     "Est. Anterior", "Est. Atual",
                            "Opera\xE7\xE3o", "Usu\xE1rio", "Endere\xE7o IP", "Processo"};
    ASSERT_EQ(form->Grade->ColumnCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(form->Grade->Column(i).FieldName, AnsiString(fields[i]));
        EXPECT_EQ(form->Grade->Column(i).Title, AnsiString(titles[i]));
        EXPECT_EQ(form->Grade->Column(i).TitleAlignment, Qt::AlignCenter);
        EXPECT_EQ(form->Grade->Column(i).TitleFont.pixelSize(), 11);
    }
    EXPECT_EQ(form->Grade->columnWidth(8), 300);
    EXPECT_FALSE(form->Grade->verticalHeader()->isVisible());
    EXPECT_FALSE(form->Grade->focusPolicy() & Qt::TabFocus);
}

TEST_F(FormLayout, TabOrderRunsConsultarCodigoImprimirD1D2) {
    ShowAndActivate(form);
    form->BtConsultar->setFocus(Qt::TabFocusReason);
    Pump();
    std::vector<QWidget*> order{QApplication::focusWidget()};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    const std::vector<QWidget*> expected{form->BtConsultar, form->eCodigo, form->AdvGlowButton1,
                                         form->D1,          form->D2,      form->BtConsultar};
    EXPECT_EQ(order, expected);
}

TEST_F(FormLayout, ButtonsKeepTheirDistanceFromTheRightEdgeWhenTheWindowWidens) {
    ShowAndActivate(form);
    form->resize(1200, 700);
    Pump();
    EXPECT_EQ(form->BtConsultar->geometry(), QRect(1200 - 9 - 81, 11, 81, 26));
    EXPECT_EQ(form->AdvGlowButton1->geometry(), QRect(1200 - 9 - 81, 43, 81, 26));
    EXPECT_EQ(form->eCodigo->pos(), QPoint(8, 21));
    EXPECT_EQ(form->Grade->geometry(), QRect(0, 95, 1200, 700 - 95 - 36));
    EXPECT_EQ(form->eBarra->geometry(), QRect(0, 700 - 36, 1200, 36));
}

} // namespace
