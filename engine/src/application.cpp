// The process's one application object.
#include "engine/application.h"

namespace eng {
namespace {
Application* g_app = nullptr;
}

Application::Application() { g_app = this; }
Application::~Application() {
    if (g_app == this) g_app = nullptr;
}
Application* Application::instance() { return g_app; }

}  // namespace eng
