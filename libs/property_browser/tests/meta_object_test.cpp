#include "property_browser/qtabstractpropertybrowser.h"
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
    std::vector<std::string> methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        std::string kind = "signal";
        if (method.methodType() == QMetaMethod::Slot) {
            kind = method.access() == QMetaMethod::Public ? "public slot" : "private slot";
        }
        methods.push_back(kind + " " + method.methodSignature().toStdString() + " " +
                          method.parameterNames().join(',').toStdString());
    }
    return methods;
}

} // namespace

// Factories and browsers connect to these by signature text: the texts are the interface.
TEST(MetaObjects, SignalsComeFirstThenSlotsUnderTheirNormalisedSignatures)
{
    struct Case {
        const QMetaObject* meta;
        std::vector<std::string> methods;
    };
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
    for (const Case& c : cases) {
        EXPECT_EQ(ownMethods(*c.meta), c.methods) << c.meta->className();
        EXPECT_EQ(c.meta->propertyCount(), c.meta->propertyOffset()) << c.meta->className();
        EXPECT_EQ(c.meta->enumeratorCount(), c.meta->enumeratorOffset()) << c.meta->className();
    }
}
