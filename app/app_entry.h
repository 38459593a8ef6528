// The native entry: what the platform runner calls once when the game's library starts.
#pragma once

class AppDelegate;

/// Creates the application on the first call and returns the same one on every later call.
/// It lives for the whole process and is never deleted.
AppDelegate& createApplication();
