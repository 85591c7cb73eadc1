#include "property_browser/qtmetaenumwrapper.h"

#include "moc_qtmetaenumwrapper.cpp"
