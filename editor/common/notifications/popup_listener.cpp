// The listener's meta-object is generated from its header.
#include "common/notifications/popup_listener.h"

#include "moc_popup_listener.cpp"
