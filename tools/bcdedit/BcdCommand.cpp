/*
 * Turns an argument list into a Command and applies it to a BcdStore in memory. ParseCommand first
 * lifts out /store and /v, then the branch for the command name removes its switches and operands
 * from one shared list, and whatever remains in that list is an error. RunCommand maps the kind to
 * a store call and turns the result into output text or passes the error on. It relies on
 * conditions that only ParseCommand checks, so a Command built by hand has to meet them too.
 */
#include "BcdCommand.h"

#include "platform/Strings.h"

namespace vk::bcd {

namespace {

Error Usage(const std::string& why) { return MakeError(kErrInvalidParameter, why); }

// The switches the commands take. Anything else is an operand, also when it starts with a slash
// (a Linux path).
bool IsSwitch(const std::string& a) {
  // operand() and the /create branch ask this before they take an argument, so that a forgotten
  // operand is reported instead of the next switch being swallowed. A new switch has to be added
  // here as well.
  for (const char* s : {"/d", "/application", "/device", "/addlast", "/addfirst", "/f", "/store", "/v"}) {
    if (EqualsNoCase(a, s)) return true;
  }
  return false;
}

}  // namespace

// A kind that is not named here counts as writing. CreateStore is named because RunCommand makes
// no edit for it.
bool Command::Writes() const {
  switch (kind) {
    case Kind::Enumerate:
    case Kind::Export:
    case Kind::CreateStore: return false;
    default: return true;
  }
}

// Without a default label, a compiler that checks enum switches can point out a kind that has no
// text. The last return serves values outside the enum.
std::string Command::Attempt() const {
  switch (kind) {
    case Kind::Enumerate: return "An error occurred while attempting to list the entries of the store.";
    case Kind::CreateStore: return "An error occurred while attempting to create the store.";
    case Kind::Create: return "An error occurred while attempting to create the entry.";
    case Kind::Copy: return "An error occurred while attempting to copy the entry.";
    case Kind::Default: return "An error occurred while attempting to set the default entry.";
    case Kind::Delete: return "An error occurred while attempting to delete the entry.";
    case Kind::DeleteValue: return "An error occurred while attempting to delete the element.";
    case Kind::Set: return "An error occurred while attempting to set the element's value.";
    case Kind::DisplayOrder: return "An error occurred while attempting to change the display order.";
    case Kind::Timeout: return "An error occurred while attempting to set the time-out.";
    case Kind::Export: return "An error occurred while attempting to export the store.";
  }
  return "An error occurred.";
}

Result<Command> ParseCommand(const std::vector<std::string>& all) {
  Command c;
  // /store and /v may stand anywhere; the rest is the command and its operands in order.
  std::vector<std::string> args;
  for (size_t i = 0; i < all.size(); ++i) {
    if (EqualsNoCase(all[i], "/store")) {
      // Has to come before the ++i below, which would otherwise read past the end of the list.
      if (i + 1 >= all.size()) return Usage("/store needs the store file.");
      if (c.store) return Usage("/store is given twice.");
      c.store = all[++i];
    } else if (EqualsNoCase(all[i], "/v")) {
      c.verbose = true;
    } else {
      args.push_back(all[i]);
    }
  }
  // kind and listing still have their defaults, but /store and /v have already taken effect:
  // "/store X /v" alone asks for the active entries of X in verbose form.
  if (args.empty()) return c;  // the active entries, like /enum

  const std::string cmd = ToLowerAscii(args[0]);
  // Operands of the command: everything up to the end, with the command's own switches taken out.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Removes the first `name` from rest, with its value if it takes one. The result is an error
  // (value missing), nullopt (switch absent) or a string (switch present, empty when it takes no
  // value). From {"/d", "Test", "{id}"}, take("/d", true) returns "Test" and leaves {"{id}"}. A
  // repeated switch stays in rest and is refused later.
  auto take = [&](const char* name, bool withValue) -> Result<std::optional<std::string>> {
    for (size_t i = 0; i < rest.size(); ++i) {
      if (!EqualsNoCase(rest[i], name)) continue;
      std::optional<std::string> value = std::string();
      if (withValue) {
        if (i + 1 >= rest.size()) return Usage(std::string(name) + " needs a value.");
        value = rest[i + 1];
        rest.erase(rest.begin() + static_cast<long>(i), rest.begin() + static_cast<long>(i) + 2);
      } else {
        rest.erase(rest.begin() + static_cast<long>(i));
      }
      return value;
    }
    return std::optional<std::string>();
  };
  auto noMore = [&]() -> Status {
    if (!rest.empty()) return Usage("The argument \"" + rest[0] + "\" is not valid here.");
    return Status::Ok();
  };
  // Takes the next argument in order. A branch that allows its switches before the operand calls
  // take() first, because a switch at the front makes this fail.
  auto operand = [&](const char* what) -> Result<std::string> {
    if (rest.empty() || IsSwitch(rest[0])) return Usage(cmd + " needs " + what + ".");
    std::string v = rest[0];
    rest.erase(rest.begin());
    return v;
  };

  if (cmd == "/createstore" || cmd == "/export") {
    c.kind = cmd == "/export" ? Command::Kind::Export : Command::Kind::CreateStore;
    auto f = operand("a file name");
    if (!f) return f.error();
    c.file = *f;
  } else if (cmd == "/create") {
    c.kind = Command::Kind::Create;
    auto d = take("/d", true);
    if (!d) return d.error();
    c.description = *d;
    auto a = take("/application", true);
    if (!a) return a.error();
    c.application = *a;
    auto dev = take("/device", false);
    if (!dev) return dev.error();
    c.device = dev->has_value();
    // The identifier is optional and stays empty when absent. A switch still at the front is not
    // taken for it and ends in the noMore() error.
    if (!rest.empty() && !IsSwitch(rest[0])) {
      c.id = rest[0];
      rest.erase(rest.begin());
    }
    if (c.application && c.device) return Usage("/application and /device exclude each other.");
  } else if (cmd == "/copy") {
    c.kind = Command::Kind::Copy;
    auto d = take("/d", true);
    if (!d) return d.error();
    // RunCommand dereferences the description of a Copy without testing it, so this refusal must
    // stay.
    if (!*d) return Usage("/copy needs a description (/d).");
    c.description = *d;
    auto id = operand("the entry to copy");
    if (!id) return id.error();
    c.id = *id;
  } else if (cmd == "/default" || cmd == "/delete") {
    c.kind = cmd == "/default" ? Command::Kind::Default : Command::Kind::Delete;
    auto id = operand("an entry");
    if (!id) return id.error();
    c.id = *id;
    if (c.kind == Command::Kind::Delete) {
      (void)take("/f", false);  // every entry may be deleted; the switch changes nothing
    }
  } else if (cmd == "/deletevalue" || cmd == "/set") {
    c.kind = cmd == "/set" ? Command::Kind::Set : Command::Kind::DeleteValue;
    // The entry may be left out for {current}; an identifier always starts with a brace.
    c.id = "{current}";
    // "/set bootems on" keeps {current} and gives element "bootems" with values {"on"}; "/set
    // {default} bootems on" replaces the id first.
    if (!rest.empty() && !rest[0].empty() && rest[0][0] == '{') {
      c.id = rest[0];
      rest.erase(rest.begin());
    }
    auto e = operand("an element name");
    if (!e) return e.error();
    c.element = *e;
    if (c.kind == Command::Kind::Set) {
      if (rest.empty()) return Usage("/set needs a value.");
      // Everything after the element name belongs to the value, one string per argument. rest is
      // then cleared so that noMore() accepts the line.
      c.values = rest;
      rest.clear();
    }
  } else if (cmd == "/displayorder") {
    c.kind = Command::Kind::DisplayOrder;
    auto first = take("/addfirst", false);
    auto last = take("/addlast", false);
    if (!first || !last) return Usage("/displayorder: bad switch.");
    // Equal flags mean that both or neither were given. addFirst alone records the choice, so
    // exactly one must be present.
    if (first->has_value() == last->has_value()) return Usage("/displayorder needs /addlast or /addfirst.");
    c.addFirst = first->has_value();
    auto id = operand("an entry");
    if (!id) return id.error();
    c.id = *id;
  } else if (cmd == "/timeout") {
    c.kind = Command::Kind::Timeout;
    auto t = operand("a number of seconds");
    if (!t) return t.error();
    // Stays text: it is not checked for being a number here, and RunCommand hands it to SetTimeout
    // unchanged.
    c.timeout = *t;
  } else if (cmd == "/enum") {
    c.kind = Command::Kind::Enumerate;
    if (!rest.empty()) {
      // A word other than all or active is taken as an identifier, and its form is not checked
      // here.
      if (EqualsNoCase(rest[0], "all")) c.listing = BcdStore::Listing::All;
      else if (EqualsNoCase(rest[0], "active")) c.listing = BcdStore::Listing::Active;
      else {
        c.listing = BcdStore::Listing::One;
        c.id = rest[0];
      }
      rest.erase(rest.begin());
    }
  } else {
    return Usage("The command \"" + args[0] + "\" is not known.");
  }
  // Surplus arguments are caught here for all commands. A branch must remove from rest whatever it
  // uses, or a valid command line fails.
  if (Status s = noMore(); !s) return s.error();
  return c;
}

Result<std::string> RunCommand(const Command& c, BcdStore& store) {
  const std::string ok = "The operation completed successfully.";
  switch (c.kind) {
    case Command::Kind::Enumerate:
      return store.Enumerate(c.listing, c.id, c.verbose);
    case Command::Kind::Create: {
      auto guid = store.Create(c.id, c.description, c.application, c.device);
      if (!guid) return guid.error();
      return "The entry " + *guid + " was successfully created.";
    }
    case Command::Kind::Copy: {
      auto guid = store.Copy(c.id, *c.description);
      if (!guid) return guid.error();
      return "The entry was successfully copied to " + *guid + ".";
    }
    case Command::Kind::Default:
      if (Status s = store.SetDefault(c.id); !s) return s.error();
      return ok;
    case Command::Kind::Delete:
      if (Status s = store.Delete(c.id); !s) return s.error();
      return ok;
    case Command::Kind::DeleteValue:
      if (Status s = store.DeleteElement(c.id, c.element); !s) return s.error();
      return ok;
    case Command::Kind::Set:
      if (Status s = store.SetElement(c.id, c.element, c.values); !s) return s.error();
      return ok;
    case Command::Kind::DisplayOrder:
      if (Status s = store.AddToDisplayOrder(c.id, c.addFirst); !s) return s.error();
      return ok;
    case Command::Kind::Timeout:
      if (Status s = store.SetTimeout(c.timeout); !s) return s.error();
      return ok;
    case Command::Kind::CreateStore:
    case Command::Kind::Export:
      break;
  }
  return MakeError(kErrInvalidParameter, "This command does not edit a store.");
}

}  // namespace vk::bcd
