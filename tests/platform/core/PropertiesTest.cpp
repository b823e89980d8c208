/*
 * Tests name-based property access against small test classes whose class info is built with
 * TClassBuilder. The properties cover fields, getter and setter pairs, a named enumeration, a set
 * kept in an int with bit names, an object reference and an event. Each test writes values through
 * the typed Get/Set functions or through Variants and checks both the field and what reads back.
 * They also check refusals: unknown names, wrong kinds, read-only properties, enumeration ordinals
 * out of range, objects of another class and events of another signature. Lookup goes through the
 * inherited class info, where TDerived redeclares Width.
 */
#include <gtest/gtest.h>

#include "platform/core/Properties.h"

namespace {

// Its ordinals run 0 to 2, so the refusal test uses 3 and -1 as the values just outside the
// enumeration.
enum class TAlign { alNone, alTop, alClient };

// A plain object with properties of every kind, and a derived class that adds
// and redeclares properties.
class TSample : public TObject {
    // The macro goes with the StaticClass definition written after the namespace, which registers
    // this class's properties.
    ORVANE_CLASS_INFO
public:
    int Width = 10;
    std::int64_t Big = 0;
    bool Visible = true;
    TAlign Align = TAlign::alNone;
    int Style = 0; // set: bit 0 fsBold, bit 1 fsItalic
    double Ratio = 1.5;
    std::string Caption;
    TSample* Buddy = nullptr;
    TNotifyEvent OnClick;

    // GetText adds a "text:" prefix, so Text reads back differently from what was written; the
    // test relies on that to tell the getter from the field.
    std::string GetText() const { return "text:" + Caption; }
    void SetText(const std::string& v) { Caption = v; }
};

class TDerived : public TSample {
    ORVANE_CLASS_INFO
public:
    std::string Extra;
};

class TOther : public TObject {
    ORVANE_CLASS_INFO
};

} // namespace

const TClassInfo& TSample::StaticClass()
{
    // The registration order here sets the order GetPropList reports, which is why Width comes
    // first in the inherited listing.
    static const TClassInfo info =
        TClassBuilder<TSample>("TSample", TObject::StaticClass())
            .Field("Width", &TSample::Width)
            .Field("Big", &TSample::Big)
            .Field("Visible", &TSample::Visible)
            .Field("Align", &TSample::Align, {"alNone", "alTop", "alClient"})
            .SetProp<int>("Style", [](const TSample& s) { return s.Style; }, [](TSample& s, int v) { s.Style = v; },
                          {"fsBold", "fsItalic"})
            .Field("Ratio", &TSample::Ratio)
            .Field("Caption", &TSample::Caption)
            .Prop<std::string>("Text", &TSample::GetText, &TSample::SetText)
            .Prop<std::string>("ReadOnlyText", &TSample::GetText, nullptr)
            .Field("Buddy", &TSample::Buddy)
            .Field("OnClick", &TSample::OnClick)
            .Build();
    return info;
}

const TClassInfo& TDerived::StaticClass()
{
    // Width is redeclared as twice the inherited field. Writing 30 stores 15 in the field, and
    // reading gives 30 again.
    static const TClassInfo info = TClassBuilder<TDerived>("TDerived", TSample::StaticClass())
                                       .Field("Extra", &TDerived::Extra)
                                       .Prop<int>("Width", [](const TDerived& d) { return d.Width * 2; },
                                                  [](TDerived& d, int v) { d.Width = v / 2; })
                                       .Build();
    return info;
}

const TClassInfo& TOther::StaticClass()
{
    // TOther has no properties of its own. It only serves as an object outside the TSample
    // hierarchy to offer to Buddy.
    static const TClassInfo info("TOther", &TObject::StaticClass());
    return info;
}

TEST(Properties, ReadAndWriteEveryKindByName)
{
    TSample s;
    TSample buddy;
    EXPECT_EQ(s.ClassName(), "TSample");
    EXPECT_TRUE(IsPublishedProp(&s, "width"));
    EXPECT_FALSE(IsPublishedProp(&s, "Height"));
    EXPECT_FALSE(IsPublishedProp(nullptr, "Width"));

    // Property names match regardless of case, as "width" above and "WIDTH" here show.
    SetOrdProp(&s, "WIDTH", 25);
    EXPECT_EQ(s.Width, 25);
    // A value of 2 to the 40th does not fit 32 bits. Big therefore has to report tkInt64 and keep
    // the full value.
    SetOrdProp(&s, "Big", std::int64_t(1) << 40);
    EXPECT_EQ(GetPropInfo(&s, "Big")->Kind, TTypeKind::tkInt64);
    EXPECT_EQ(GetOrdProp(&s, "Big"), std::int64_t(1) << 40);

    SetEnumProp(&s, "Align", "alclient");
    EXPECT_EQ(s.Align, TAlign::alClient);
    EXPECT_EQ(GetEnumProp(&s, "Align"), "alClient");
    // A Boolean reads through GetEnumProp as the name "True".
    EXPECT_EQ(GetEnumProp(&s, "Visible"), "True");
    EXPECT_THROW(SetEnumProp(&s, "Align", "alBottom"), EPropertyError);

    // Set text may list names in any order with spaces. fsBold is bit 0 and fsItalic is bit 1,
    // giving 1 + 2 = 3. Reading back lists them in declaration order without spaces.
    SetSetProp(&s, "Style", "[fsItalic, fsBold]");
    EXPECT_EQ(s.Style, 3);
    EXPECT_EQ(GetSetProp(&s, "Style"), "[fsBold,fsItalic]");
    SetSetProp(&s, "Style", "[]");
    EXPECT_EQ(s.Style, 0);

    SetFloatProp(&s, "Ratio", 0.25);
    EXPECT_EQ(GetFloatProp(&s, "Ratio"), 0.25);
    SetStrProp(&s, "Text", "汇率");
    EXPECT_EQ(s.Caption, "汇率");
    EXPECT_EQ(GetStrProp(&s, "Text"), "text:汇率");
    EXPECT_THROW(SetStrProp(&s, "ReadOnlyText", "x"), EPropertyError);
    // Width is an ordinal, so reading it as a string raises instead of converting.
    EXPECT_THROW(GetStrProp(&s, "Width"), EPropertyError); // kind mismatch
    EXPECT_THROW(GetOrdProp(&s, "Missing"), EPropertyError);

    SetObjectProp(&s, "Buddy", &buddy);
    EXPECT_EQ(s.Buddy, &buddy);
    EXPECT_EQ(GetObjectProp(&s, "Buddy"), &buddy);
    TOther other;
    SetObjectProp(&s, "Buddy", &other); // an object of the wrong class is not stored
    // The earlier &buddy does not survive the refused write: Buddy reads nullptr afterwards.
    EXPECT_EQ(s.Buddy, nullptr);

    EXPECT_EQ(GetPropValue(&s, "Visible"), Variant(true));
    SetPropValue(&s, "Align", Variant("alTop"));
    EXPECT_EQ(s.Align, TAlign::alTop);
    // The text "40" in the Variant is converted to the int the property holds.
    SetPropValue(&s, "Width", Variant("40"));
    EXPECT_EQ(s.Width, 40);
}

TEST(Properties, AnOrdinalOutsideAnEnumerationIsRefused)
{
    TSample s;
    s.Align = TAlign::alTop;
    // 3 is one past alClient and -1 is below alNone. Each is refused both through SetOrdProp and
    // through SetPropValue.
    for (std::int64_t bad : {3, -1, 1000}) {
        EXPECT_THROW(SetOrdProp(&s, "Align", bad), EPropertyError) << bad;
        EXPECT_THROW(SetPropValue(&s, "Align", Variant(static_cast<std::int32_t>(bad))), EPropertyError) << bad;
    }
    // None of the refused writes touched the field.
    EXPECT_EQ(s.Align, TAlign::alTop);
    SetOrdProp(&s, "Align", 2);
    EXPECT_EQ(s.Align, TAlign::alClient);
    // Booleans take any number, as the classic run time does.
    SetOrdProp(&s, "Visible", 0);
    // A nonzero number counts as true, so -1 after 0 leaves Visible set.
    SetOrdProp(&s, "Visible", -1);
    EXPECT_TRUE(s.Visible);
}

TEST(Properties, InheritanceAndListing)
{
    TDerived d;
    EXPECT_TRUE(d.InheritsFrom(TSample::StaticClass()));
    EXPECT_FALSE(TSample().InheritsFrom(TDerived::StaticClass()));
    SetStrProp(&d, "Caption", "inherited");
    SetStrProp(&d, "Extra", "own");
    EXPECT_EQ(d.Caption, "inherited");
    EXPECT_EQ(d.Extra, "own");
    // A lookup by name reaches the derived Width before the inherited one.
    SetOrdProp(&d, "Width", 30); // the derived class's declaration wins
    EXPECT_EQ(d.Width, 15);

    std::vector<std::string> names;
    for (const TPropInfo* p : GetPropList(&d)) names.push_back(p->Name);
    // TSample registers 11 properties and TDerived adds Extra. The redeclared Width takes the
    // inherited slot instead of adding a 13th entry.
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "Width");
    EXPECT_EQ(names.back(), "Extra");
    EXPECT_EQ(GetPropInfo(&d, "Width")->Name, "Width");
    EXPECT_EQ(GetOrdProp(&d, "Width"), 30);
}

TEST(Properties, EventHandlersKeepTheirIdentity)
{
    struct THandlerOwner {
        int Calls = 0;
        void Click(TObject*) { ++Calls; }
        void Other(TObject*) { Calls += 100; }
    } owner, owner2;

    TSample s;
    const TNotifyEvent bound(&owner, &THandlerOwner::Click);
    SetMethodProp(&s, "OnClick", bound.ToMethod());
    EXPECT_EQ(s.OnClick, bound);
    // Equality compares the bound object and the method. Changing either one makes the handlers
    // differ.
    EXPECT_EQ(s.OnClick, TNotifyEvent(&owner, &THandlerOwner::Click)); // same object and method
    EXPECT_NE(s.OnClick, TNotifyEvent(&owner, &THandlerOwner::Other));
    EXPECT_NE(s.OnClick, TNotifyEvent(&owner2, &THandlerOwner::Click));

    // Save, replace with a callable, call the saved one, restore.
    const TMethod saved = GetMethodProp(&s, "OnClick");
    int lambdaCalls = 0;
    TNotifyEvent own([&](TObject*) { ++lambdaCalls; });
    SetMethodProp(&s, "OnClick", own.ToMethod());
    s.OnClick(&s);
    EXPECT_EQ(lambdaCalls, 1);
    EXPECT_EQ(s.OnClick, own);
    // Two lambdas with the same body are still different handlers, so the identity is that of the
    // callable object.
    EXPECT_NE(own, TNotifyEvent([&](TObject*) { ++lambdaCalls; }));
    TNotifyEvent restored;
    // AssignMethod returns true only if the saved TMethod fits the TNotifyEvent signature. Calling
    // the restored handler then reaches owner.Click, which raises Calls to 1.
    ASSERT_TRUE(restored.AssignMethod(saved));
    restored(&s);
    EXPECT_EQ(owner.Calls, 1);
    SetMethodProp(&s, "OnClick", saved);
    EXPECT_EQ(s.OnClick, bound);

    // Empty handlers: calling does nothing; a handler of another type is refused.
    SetMethodProp(&s, "OnClick", TMethod{});
    // An empty TMethod clears the event, and calling the cleared event does nothing.
    EXPECT_FALSE(s.OnClick);
    s.OnClick(&s);
    TEvent<int(int)> otherType([](int x) { return x; });
    // A handler of signature int(int) does not fit a TNotifyEvent property.
    EXPECT_THROW(SetMethodProp(&s, "OnClick", otherType.ToMethod()), EPropertyError);
    // An empty event with a return type yields the default value, 0 for int.
    EXPECT_EQ(TEvent<int(int)>()(5), 0);
}
