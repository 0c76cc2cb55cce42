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

} // namespace MessageWord
