// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// The command words of the chat protocol, once for both programs: the route tables on
/// either side and every sender use these, so a word cannot drift between them.
/// Words the client sends and the server answers with the same word are listed once;
/// the "…b" words are the server's echo to the sender.
namespace MessageWord {

inline constexpr char Login[] = "login";
inline constexpr char Message[] = "message";
inline constexpr char PrivateMessage[] = "privatemessage";
inline constexpr char PrivateMessageEcho[] = "privatemessageb";
inline constexpr char Nudge[] = "nudge";
inline constexpr char NudgeEcho[] = "nudgeb";
inline constexpr char Typing[] = "typing";
inline constexpr char File[] = "file";
inline constexpr char FileEcho[] = "fileb";
inline constexpr char AcceptFile[] = "acceptfile";
inline constexpr char AcceptFileEcho[] = "acceptfileb";
inline constexpr char UserList[] = "userlst";
inline constexpr char Voice[] = "voice";
inline constexpr char AskVoice[] = "askvoice";
inline constexpr char Kick[] = "kick";
inline constexpr char Ban[] = "ban";
inline constexpr char MakeAdmin[] = "makeadmin";
inline constexpr char GiveUpAdmin[] = "giveupadmin";
inline constexpr char KickVoice[] = "kickvoice";
inline constexpr char LoginAdmin[] = "loginadmin";
/// An administrator lifts a ban ("unban|name"); everybody hears "unban|sender|name".
inline constexpr char Unban[] = "unban";
/// An administrator asks for the ban list; the answer goes to the asker alone, one
/// "bans|name|issuer|seconds left" per ban, or "bans" alone when there is none.
inline constexpr char Bans[] = "bans";

// Between our own programs only; a client or server that speaks just the plain
// protocol never receives these.
/// Client to server after the login: "features|relay|resume", what this client can
/// do besides the plain protocol. The server ignores nothing else from old clients:
/// they simply never send it.
inline constexpr char Features[] = "features";
/// Server to the receiver of an offer, before "file", when both ends announced
/// features: "peerfeatures|sender|feature|…", the features both have.
inline constexpr char PeerFeatures[] = "peerfeatures";
/// Server to both ends of an accepted offer, before "acceptfile"/"acceptfileb":
/// "relay|partner|token|port|tls or plain": where the stream goes when no direct
/// path is found.
inline constexpr char Relay[] = "relay";
/// Receiver to server before its "acceptfile|…|true", and the server on to the
/// sender: "resume|user|bytes held|total size|SHA-256 of the bytes held (hex)".
inline constexpr char Resume[] = "resume";

/// The feature names of "features" and "peerfeatures".
namespace Feature {
inline constexpr char Relay[] = "relay";
inline constexpr char Resume[] = "resume";
} // namespace Feature

} // namespace MessageWord
