#include "property_browser/qtmetaenumwrapper.h"
