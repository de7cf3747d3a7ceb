// SPDX-License-Identifier: MIT
// The PIN editor of the settings dialog: what it gives back for each way the fields are filled.
#include "Kilit/PinEditor.h"
#include "Kilit/PinHash.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <ostream>

using sorvelin::kilit::PinEditor;
using sorvelin::kilit::PinState;

namespace {

// The pointers belong to the editor they were found in, so a Fields is valid only while that
// editor lives.
struct Fields {
    QLineEdit* pin;
    QLineEdit* repeat;
    QCheckBox* clear;
};

// Finds the widgets by object name and type. A renamed or retyped widget comes back as a null
// pointer rather than an error, which is why SetUp checks all three.
Fields fieldsOf(const PinEditor& editor)
{
    return {editor.findChild<QLineEdit*>(QStringLiteral("Ed_YeniSifre")),
            editor.findChild<QLineEdit*>(QStringLiteral("Ed_YeniSifreTekrar")),
            editor.findChild<QCheckBox*>(QStringLiteral("CB_SifreyiKaldir"))};
}

class PinEditorTest : public ::testing::Test {
protected:
    // Has to stay above fields: members are initialised in declaration order, and fieldsOf
    // searches a finished editor.
    PinEditor editor{PinState::Set};
    Fields fields = fieldsOf(editor);

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // pointers without checking them again.
        ASSERT_NE(fields.pin, nullptr);
        ASSERT_NE(fields.repeat, nullptr);
        ASSERT_NE(fields.clear, nullptr);
    }

    // Types key by key, as a user would, so whatever the fields do with input applies. An empty
    // string types nothing and leaves its field untouched.
    void fill(const QString& pin, const QString& repeat)
    {
        QTest::keyClicks(fields.pin, pin);
        QTest::keyClicks(fields.repeat, repeat);
    }
};

TEST_F(PinEditorTest, shouldHideTheTypedPinBehindDotsUnderTurkishLabels)
{
    EXPECT_EQ(fields.pin->echoMode(), QLineEdit::Password);
    EXPECT_EQ(fields.repeat->echoMode(), QLineEdit::Password);
    QStringList texts;
    for (const QLabel* label : editor.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Yeni şifre"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Yeni şifre (tekrar)"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(fields.clear->text(), QStringLiteral("Şifreyi kaldır"));
}

TEST_F(PinEditorTest, shouldGiveAHashOfTheNewPinEnteredTwice)
{
    fill(QStringLiteral("97531"), QStringLiteral("97531"));
    // Starts non-empty so that the check below proves result() clears an old message on success.
    QString error = QStringLiteral("stale");
    const auto hash = editor.result(&error);
    ASSERT_TRUE(hash.has_value()) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(sorvelin::kilit::StoredPinState(*hash), PinState::Set);
    // The salt is fresh for each hash, so there is no fixed text to compare with; checking the PIN
    // against the value is the proof.
    EXPECT_TRUE(sorvelin::kilit::CheckPin(*hash, QStringLiteral("97531")));
}

TEST_F(PinEditorTest, shouldLeaveTheStoredValueAloneWhenNothingIsEntered)
{
    QString error = QStringLiteral("stale");
    // No value together with an empty error means "leave it as it is". A refusal also gives no
    // value but fills the error, and clearing gives a value that is empty, so callers must look at
    // both.
    EXPECT_FALSE(editor.result(&error).has_value());
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(PinEditorTest, shouldGiveAnEmptyValueWhenClearingAndEmptyTheFields)
{
    // Filled first, so that ticking the box has something to erase.
    fill(QStringLiteral("1234"), QStringLiteral("1234"));
    fields.clear->setChecked(true);
    EXPECT_TRUE(fields.pin->text().isEmpty());
    EXPECT_FALSE(fields.pin->isEnabled());
    EXPECT_FALSE(fields.repeat->isEnabled());
    QString error;
    const auto value = editor.result(&error);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->isEmpty());
}

TEST(PinEditor, shouldOfferClearingOnlyWhenSomethingIsStored)
{
    // An unreadable value can be cleared too, otherwise a damaged entry could not be removed here.
    for (const auto& [state, offered] : {std::pair{PinState::NoPin, false}, std::pair{PinState::Set, true},
                                         std::pair{PinState::Unreadable, true}}) {
        PinEditor editor(state);
        EXPECT_EQ(fieldsOf(editor).clear->isEnabled(), offered) << static_cast<int>(state);
    }
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct BadCase {
    const char* name;
    QString pin;
    QString repeat;
    QString error;
};
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

// PinEditorTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PinEditorRefusal : public PinEditorTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(PinEditorRefusal, shouldRefuseWithATurkishReason)
{
    fill(GetParam().pin, GetParam().repeat);
    QString error;
    EXPECT_FALSE(editor.result(&error).has_value());
    EXPECT_EQ(error, GetParam().error);
}

// Difference is judged before form: an empty first field with "2468" repeated gives this message,
// although an empty text is no PIN either. Only equal entries, such as "123" twice, reach the
// message about digits.
const QString kDiffer = QStringLiteral("İki şifre aynı değil.");
const QString kNotAPin = QStringLiteral("Şifre 4-12 rakamdan oluşmalı.");

INSTANTIATE_TEST_SUITE_P(
    PinEditor, PinEditorRefusal,
    ::testing::Values(BadCase{"differ", QStringLiteral("2468"), QStringLiteral("2469"), kDiffer},
                      BadCase{"repeatEmpty", QStringLiteral("2468"), QString(), kDiffer},
                      BadCase{"firstEmpty", QString(), QStringLiteral("2468"), kDiffer},
                      BadCase{"tooShort", QStringLiteral("123"), QStringLiteral("123"), kNotAPin},
                      BadCase{"tooLong", QStringLiteral("1234567890123"), QStringLiteral("1234567890123"),
                              kNotAPin},
                      BadCase{"letters", QStringLiteral("12ab"), QStringLiteral("12ab"), kNotAPin}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
