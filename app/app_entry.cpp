#include "app/app_entry.h"

#include "app/app_delegate.h"

AppDelegate& createApplication() {
    // Plain allocation, never freed: the engine keeps it as the process's application.
    static AppDelegate* app = new AppDelegate();
    return *app;
}
