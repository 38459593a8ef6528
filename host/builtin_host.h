// The built-in host activity for desktop and headless runs: a JNI environment of our own
// (no virtual machine) that offers the host's static methods under AppActivityClassName,
// matched by exact name and signature like a real one. Each call is recorded and, where a
// phone's host would show something, announced through a notice hook with a short text of
// it in the player's language. The exit dialog goes to a handler of its own. Every score
// posted is also kept in the computer's own leaderboard (local_leaderboard.h), by the mode
// last started.
#pragma once

#include <jni.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/// One call that reached the built-in host.
struct HostCall {
    std::string method;
    std::string signature;
    std::vector<double> args;  ///< empty for ()V, the one argument otherwise
};

/// Makes the built-in host the JNI glue's environment, offering every host method except
/// those named in lacks (host method names, e.g. "showFullAd"), under the class path that
/// AppActivityClassName holds now. Clears the call record, the throwing list and the
/// local-reference counts.
void installBuiltinHost(const std::vector<std::string>& lacks = {});
/// The built-in host's environment (valid for the whole process).
JNIEnv* builtinHostEnv();

/// Host methods (by name) that raise an exception after recording their call, so that the
/// glue's exception handling can be seen without a virtual machine.
void setBuiltinHostThrowing(const std::vector<std::string>& methods);

/// Where the notices go ("Full-screen advert", "Score 57 posted", ... in the language of the
/// game's texts). nullptr (the default) drops them. The mode ("getClassName") and the exit
/// dialog ("extiDialog") give none.
void setHostNoticeSink(std::function<void(const std::string&)> sink);

/// What answers the exit dialog ("extiDialog"): the desktop window opens its own dialog.
/// nullptr (the default): the request is only recorded, as on a page that has no way out.
void setHostExitDialogHandler(std::function<void()> open);

/// What answers the leaderboard request ("displayLeaderBored") where the program can show
/// the computer's own leaderboard: it gets the mode whose table to show, 0 for all five, and
/// the request gives no notice. nullptr (the default): the request is only announced.
void setHostLeaderboardHandler(std::function<void(int mode)> show);

/// What answers the share buttons ("shareApp", "shareFb", "shareTwitter") where the program
/// can share for real: it gets a short text with the last score ("57 in Quaverly Arcade", or
/// "Quaverly" before any score) and gives its own notice of where the text went. nullptr
/// (the default): the share is only announced, as a phone's share sheet would be.
void setHostShareHandler(std::function<void(const std::string& text)> share);

/// The text a share sends now (see setHostShareHandler).
std::string hostShareText();

/// Calls received since installBuiltinHost or the last clear, oldest first; past 2000 calls
/// the oldest are dropped down to the newest 1000.
const std::vector<HostCall>& builtinHostCalls();
void clearBuiltinHostCalls();

/// Class references handed out by FindClass and given back with DeleteLocalRef.
struct LocalRefCounts {
    std::size_t created = 0;
    std::size_t deleted = 0;
    std::size_t live() const { return created - deleted; }
};
LocalRefCounts builtinHostLocalRefs();
