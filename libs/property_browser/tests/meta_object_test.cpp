/*
 * Reads the static meta-objects of property managers, editor factories, edit widgets and the
 * abstract browser, and compares the methods each class itself declares with written-out lists.
 * ownMethods turns one QMetaObject into lines of kind, normalised signature and parameter names;
 * the two tests hold tables that pair a meta-object with its expected lines and loop over them.
 * The comparison covers order as well as text, so moving a declaration changes the result just as
 * renaming one does. The tables need no live objects; a single factory is built at the end to
 * check casts by class name.
 */
#include "property_browser/qtabstractpropertybrowser.h"
#include "property_browser/qtbooledit.h"
#include "property_browser/qtcharedit.h"
#include "property_browser/qtchareditorfactory.h"
#include "property_browser/qtcheckboxfactory.h"
#include "property_browser/qtcoloreditorfactory.h"
#include "property_browser/qtcoloreditwidget.h"
#include "property_browser/qtcolorpropertymanager.h"
#include "property_browser/qtcursoreditorfactory.h"
#include "property_browser/qtcursorpropertymanager.h"
#include "property_browser/qtdateeditfactory.h"
#include "property_browser/qtdatepropertymanager.h"
#include "property_browser/qtdatetimeeditfactory.h"
#include "property_browser/qtdatetimepropertymanager.h"
#include "property_browser/qtdoublespinboxfactory.h"
#include "property_browser/qtenumeditorfactory.h"
#include "property_browser/qtflagpropertymanager.h"
#include "property_browser/qtfonteditorfactory.h"
#include "property_browser/qtfonteditwidget.h"
#include "property_browser/qtfontpropertymanager.h"
#include "property_browser/qtkeysequenceeditorfactory.h"
#include "property_browser/qtlineeditfactory.h"
#include "property_browser/qtlocalepropertymanager.h"
#include "property_browser/qtpointfpropertymanager.h"
#include "property_browser/qtpointpropertymanager.h"
#include "property_browser/qtrectfpropertymanager.h"
#include "property_browser/qtrectpropertymanager.h"
#include "property_browser/qtscrollbarfactory.h"
#include "property_browser/qtsizefpropertymanager.h"
#include "property_browser/qtsizepolicypropertymanager.h"
#include "property_browser/qtsizepropertymanager.h"
#include "property_browser/qtsliderfactory.h"
#include "property_browser/qtspinboxfactory.h"
#include "property_browser/qttimeeditfactory.h"
#include "property_browser/qttimepropertymanager.h"
#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtcharpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtkeysequencepropertymanager.h"
#include "property_browser/qtstringpropertymanager.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "signal valueChanged(QtProperty*,int) property,val": kind, normalised signature, parameter names.
std::vector<std::string> ownMethods(const QMetaObject& meta)
{
    // Lines come out in meta-object order, so a caller can compare the whole list at once: moc
    // registers signals before slots and keeps the declaration order within each group. A class
    // that adds no methods of its own gives an empty list.
    std::vector<std::string> methods;
    // Indices below methodOffset belong to the base classes. Starting there keeps inherited
    // entries such as QObject's destroyed and deleteLater out of the lists, so a method added to a
    // base class does not disturb the expectations for the derived ones.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // The kind is a coarse label: a method counts as a signal unless moc typed it as a slot.
        std::string kind = "signal";
        if (method.methodType() == QMetaMethod::Slot) {
            // Access is compared with Public alone, so a protected slot would be labelled private
            // as well. Moving a slot out of the public section therefore changes its line even
            // though the signature stays the same.
            kind = method.access() == QMetaMethod::Public ? "public slot" : "private slot";
        }
        // moc normalises signatures: const references and spaces are dropped, so a parameter
        // written const QString& reads QString here. An unnamed parameter contributes an empty
        // name to the join. Two unnamed parameters thus give a lone comma after the space, and a
        // single one gives nothing, which leaves the line ending in a space.
        methods.push_back(kind + " " + method.methodSignature().toStdString() + " " +
                          method.parameterNames().join(',').toStdString());
    }
    return methods;
}

} // namespace

// Factories and browsers connect to these by signature text: the texts are the interface.
TEST(MetaObjects, SignalsComeFirstThenSlotsUnderTheirNormalisedSignatures)
{
    // One class and the complete list of its own methods. The pointer refers to a static
    // meta-object, which lives as long as the program, so the table can hold it without owning it.
    struct Case {
        const QMetaObject* meta;
        std::vector<std::string> methods;
    };
    // The empty list pins that QtGroupPropertyManager adds neither signals nor slots. In the other
    // rows a new method needs its line at the place of its declaration: a signal appended behind
    // the slots would not match, because moc registers it before them.
    const Case cases[] = {
        {&QtGroupPropertyManager::staticMetaObject, {}},
        {&QtIntPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,int) property,val",
          "signal rangeChanged(QtProperty*,int,int) property,minVal,maxVal",
          "signal singleStepChanged(QtProperty*,int) property,step",
          "public slot setValue(QtProperty*,int) property,val",
          "public slot setMinimum(QtProperty*,int) property,minVal",
          "public slot setMaximum(QtProperty*,int) property,maxVal",
          "public slot setRange(QtProperty*,int,int) property,minVal,maxVal",
          "public slot setSingleStep(QtProperty*,int) property,step"}},
        {&QtDoublePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,double) property,val",
          "signal rangeChanged(QtProperty*,double,double) property,minVal,maxVal",
          "signal singleStepChanged(QtProperty*,double) property,step",
          "signal decimalsChanged(QtProperty*,int) property,prec",
          "public slot setValue(QtProperty*,double) property,val",
          "public slot setMinimum(QtProperty*,double) property,minVal",
          "public slot setMaximum(QtProperty*,double) property,maxVal",
          "public slot setRange(QtProperty*,double,double) property,minVal,maxVal",
          "public slot setSingleStep(QtProperty*,double) property,step",
          "public slot setDecimals(QtProperty*,int) property,prec"}},
        {&QtStringPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QString) property,val",
          "signal regExpChanged(QtProperty*,QRegularExpression) property,regExp",
          "public slot setValue(QtProperty*,QString) property,val",
          "public slot setRegExp(QtProperty*,QRegularExpression) property,regExp"}},
        {&QtBoolPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,bool) property,val", "public slot setValue(QtProperty*,bool) property,val"}},
        {&QtCharPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QChar) property,val", "public slot setValue(QtProperty*,QChar) property,val"}},
        {&QtKeySequencePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QKeySequence) property,val",
          "public slot setValue(QtProperty*,QKeySequence) property,val"}},
        {&QtEnumPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,int) property,val",
          "signal enumNamesChanged(QtProperty*,QStringList) property,names",
          "signal enumIconsChanged(QtProperty*,QMap<int,QIcon>) property,icons",
          "public slot setValue(QtProperty*,int) property,val",
          "public slot setEnumNames(QtProperty*,QStringList) property,names",
          "public slot setEnumIcons(QtProperty*,QMap<int,QIcon>) property,icons"}},
        {&QtAbstractPropertyBrowser::staticMetaObject,
         {"signal currentItemChanged(QtBrowserItem*) current",
          "public slot addProperty(QtProperty*) property",
          "public slot insertProperty(QtProperty*,QtProperty*) property,afterProperty",
          "public slot removeProperty(QtProperty*) property",
          "private slot slotPropertyInserted(QtProperty*,QtProperty*,QtProperty*) property,parent,after",
          "private slot slotPropertyRemoved(QtProperty*,QtProperty*) property,parent",
          "private slot slotPropertyDestroyed(QtProperty*) property",
          "private slot slotPropertyDataChanged(QtProperty*) property"}},
    };
    // The class name is streamed into each check because the rows share the same source position;
    // without it a failure would not tell which class differs.
    for (const Case& c : cases) {
        EXPECT_EQ(ownMethods(*c.meta), c.methods) << c.meta->className();
        // A count equal to the offset means the class declares no Q_PROPERTY itself. Inherited
        // ones, such as objectName from QObject, lie below the offset and do not disturb the
        // check.
        EXPECT_EQ(c.meta->propertyCount(), c.meta->propertyOffset()) << c.meta->className();
        // The same comparison for enums registered with the meta-object: a Q_ENUM or Q_FLAG in one
        // of these classes would raise the count above the offset.
        EXPECT_EQ(c.meta->enumeratorCount(), c.meta->enumeratorOffset()) << c.meta->className();
    }
}

// The signatures that factories, widgets and compound managers are connected by.
TEST(MetaObjects, FactoriesWidgetsAndCompoundManagersDeclareTheirSignatures)
{
    struct Case {
        const QMetaObject* meta;
        std::vector<std::string> methods;
    };
    // Shared by the three factories that edit an int with a range and a step. Their slots leave
    // the parameters unnamed, which gives "," for two parameters, ",," for three and a bare
    // trailing space for one. Naming a parameter in a declaration would change these strings.
    const std::vector<std::string> intFactory = {
        "private slot slotPropertyChanged(QtProperty*,int) ,", "private slot slotRangeChanged(QtProperty*,int,int) ,,",
        "private slot slotSingleStepChanged(QtProperty*,int) ,", "private slot slotSetValue(int) ",
        "private slot slotEditorDestroyed(QObject*) "};
    // For factories whose manager announces nothing but a value. The type is spliced in twice, so
    // simpleFactory("bool") yields slotPropertyChanged(QtProperty*,bool) and slotSetValue(bool).
    // The type must be given in normalised form, without const or a reference.
    const auto simpleFactory = [](const std::string& type) {
        return std::vector<std::string>{"private slot slotPropertyChanged(QtProperty*," + type + ") ,",
                                        "private slot slotSetValue(" + type + ") ",
                                        "private slot slotEditorDestroyed(QObject*) "};
    };
    // Holds the same three slots as simpleFactory, but slotEditorDestroyed is declared before
    // slotSetValue. Since the lists are compared in order, the two helpers cannot stand in for
    // each other.
    const auto dialogFactory = [](const std::string& type) {
        return std::vector<std::string>{"private slot slotPropertyChanged(QtProperty*," + type + ") ,",
                                        "private slot slotEditorDestroyed(QObject*) ",
                                        "private slot slotSetValue(" + type + ") "};
    };
    // For edit widgets with one value: the signal and the public slot name their parameter, so
    // these lines end in "value". The last argument is the name of the widget's private slot
    // without parentheses; valueWidget("QFont", "buttonClicked") ends with "private slot
    // buttonClicked() ", trailing space included.
    const auto valueWidget = [](const std::string& type, const std::string& last) {
        return std::vector<std::string>{"signal valueChanged(" + type + ") value", "public slot setValue(" + type + ") value",
                                        "private slot " + last + "() "};
    };
    // Rows that fit no helper are spelled out. The compound managers also list private slots such
    // as slotIntChanged and slotPropertyDestroyed, whose parameters are named, so their lines end
    // in names rather than in bare commas.
    const Case cases[] = {
        {&QtSpinBoxFactory::staticMetaObject, intFactory},
        {&QtSliderFactory::staticMetaObject, intFactory},
        {&QtScrollBarFactory::staticMetaObject, intFactory},
        {&QtDoubleSpinBoxFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,double) ,",
          "private slot slotRangeChanged(QtProperty*,double,double) ,,",
          "private slot slotSingleStepChanged(QtProperty*,double) ,",
          "private slot slotDecimalsChanged(QtProperty*,int) ,", "private slot slotSetValue(double) ",
          "private slot slotEditorDestroyed(QObject*) "}},
        {&QtCheckBoxFactory::staticMetaObject, simpleFactory("bool")},
        {&QtLineEditFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,QString) ,",
          "private slot slotRegExpChanged(QtProperty*,QRegularExpression) ,", "private slot slotSetValue(QString) ",
          "private slot slotSetValueFromEditor() ", "private slot slotEditorDestroyed(QObject*) "}},
        {&QtDateEditFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,QDate) ,",
          "private slot slotRangeChanged(QtProperty*,QDate,QDate) ,,", "private slot slotSetValue(QDate) ",
          "private slot slotEditorDestroyed(QObject*) "}},
        {&QtTimeEditFactory::staticMetaObject, simpleFactory("QTime")},
        {&QtDateTimeEditFactory::staticMetaObject, simpleFactory("QDateTime")},
        {&QtKeySequenceEditorFactory::staticMetaObject, simpleFactory("QKeySequence")},
        {&QtCharEditorFactory::staticMetaObject, simpleFactory("QChar")},
        {&QtEnumEditorFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,int) ,",
          "private slot slotEnumNamesChanged(QtProperty*,QStringList) ,",
          "private slot slotEnumIconsChanged(QtProperty*,QMap<int,QIcon>) ,", "private slot slotSetValue(int) ",
          "private slot slotEditorDestroyed(QObject*) "}},
        {&QtCursorEditorFactory::staticMetaObject,
         {"private slot slotPropertyChanged(QtProperty*,QCursor) ,", "private slot slotEnumChanged(QtProperty*,int) ,",
          "private slot slotEditorDestroyed(QObject*) "}},
        {&QtColorEditorFactory::staticMetaObject, dialogFactory("QColor")},
        {&QtFontEditorFactory::staticMetaObject, dialogFactory("QFont")},
        {&QtCharEdit::staticMetaObject, valueWidget("QChar", "slotClearChar")},
        {&QtColorEditWidget::staticMetaObject, valueWidget("QColor", "buttonClicked")},
        {&QtFontEditWidget::staticMetaObject, valueWidget("QFont", "buttonClicked")},
        {&QtBoolEdit::staticMetaObject, {"signal toggled(bool) "}},
        {&QtDatePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QDate) property,val",
          "signal rangeChanged(QtProperty*,QDate,QDate) property,minVal,maxVal",
          "public slot setValue(QtProperty*,QDate) property,val", "public slot setMinimum(QtProperty*,QDate) property,minVal",
          "public slot setMaximum(QtProperty*,QDate) property,maxVal",
          "public slot setRange(QtProperty*,QDate,QDate) property,minVal,maxVal"}},
        {&QtTimePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QTime) property,val", "public slot setValue(QtProperty*,QTime) property,val"}},
        {&QtDateTimePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QDateTime) property,val",
          "public slot setValue(QtProperty*,QDateTime) property,val"}},
        {&QtRectFPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QRectF) property,val",
          "signal constraintChanged(QtProperty*,QRectF) property,constraint",
          "signal decimalsChanged(QtProperty*,int) property,prec", "public slot setValue(QtProperty*,QRectF) property,val",
          "public slot setConstraint(QtProperty*,QRectF) property,constraint",
          "public slot setDecimals(QtProperty*,int) property,prec",
          "private slot slotDoubleChanged(QtProperty*,double) property,value",
          "private slot slotPropertyDestroyed(QtProperty*) property"}},
        {&QtSizePropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QSize) property,val",
          "signal rangeChanged(QtProperty*,QSize,QSize) property,minVal,maxVal",
          "public slot setValue(QtProperty*,QSize) property,val", "public slot setMinimum(QtProperty*,QSize) property,minVal",
          "public slot setMaximum(QtProperty*,QSize) property,maxVal",
          "public slot setRange(QtProperty*,QSize,QSize) property,minVal,maxVal",
          "private slot slotIntChanged(QtProperty*,int) property,value",
          "private slot slotPropertyDestroyed(QtProperty*) property"}},
        {&QtFlagPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,int) property,val",
          "signal flagNamesChanged(QtProperty*,QStringList) property,names",
          "public slot setValue(QtProperty*,int) property,val",
          "public slot setFlagNames(QtProperty*,QStringList) property,names",
          "private slot slotBoolChanged(QtProperty*,bool) property,value",
          "private slot slotPropertyDestroyed(QtProperty*) property"}},
        {&QtFontPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QFont) property,val", "public slot setValue(QtProperty*,QFont) property,val",
          "private slot slotIntChanged(QtProperty*,int) property,value",
          "private slot slotEnumChanged(QtProperty*,int) property,value",
          "private slot slotBoolChanged(QtProperty*,bool) property,value",
          "private slot slotPropertyDestroyed(QtProperty*) property", "private slot slotFontDatabaseChanged() ",
          "private slot slotFontDatabaseDelayedChange() "}},
        {&QtCursorPropertyManager::staticMetaObject,
         {"signal valueChanged(QtProperty*,QCursor) property,val", "public slot setValue(QtProperty*,QCursor) property,val"}},
    };
    // Compares methods alone. Unlike the loop over the first table, this one puts no condition on
    // properties or enums.
    for (const Case& c : cases) {
        EXPECT_EQ(ownMethods(*c.meta), c.methods) << c.meta->className();
    }
    // superClass gives the nearest base that has a meta-object. A class template cannot carry
    // Q_OBJECT, so a template layer between a factory and QtAbstractEditorFactoryBase leaves no
    // trace in this chain.
    for (const QMetaObject* factory : {&QtSpinBoxFactory::staticMetaObject, &QtCursorEditorFactory::staticMetaObject}) {
        EXPECT_STREQ(factory->superClass()->className(), "QtAbstractEditorFactoryBase");
    }
    // qt_metacast is a virtual member function, so this check needs a live object where the tables
    // above made do with static meta-objects.
    QtColorEditorFactory factory;
    // The cast compares its argument with class names as plain text, starting at the object's own
    // class. Here the first comparison matches and the object's own address comes back.
    EXPECT_EQ(factory.qt_metacast("QtColorEditorFactory"), &factory);
    // A name further up is found because each generated qt_metacast hands an unmatched name on to
    // the one of its base.
    EXPECT_NE(factory.qt_metacast("QtAbstractEditorFactoryBase"), nullptr);
    // The template base has no generated qt_metacast, so its name is unknown to the cast and the
    // result is null. Code that holds a factory as QObject has to ask for the base or for the
    // concrete class.
    EXPECT_EQ(factory.qt_metacast("QtAbstractEditorFactory<QtColorPropertyManager>"), nullptr);
}
