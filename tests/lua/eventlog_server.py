#!/usr/bin/env python3
"""An event-log server for the Lua suite: checks each report's form body and token.

    eventlog_server.py SETTINGS_JSON OUT_DIR

Listens on an ephemeral loopback port (first line: "listening on http://127.0.0.1:PORT").
For each POST to /api2/event_log/addeventlog it decodes the form body strictly, checks
that every field a report carries is there exactly once, that `appid` is the build's,
that `time` is within five minutes of now and that `token` is the MD5 of the build's
secret followed by the `time` text; then it writes OUT_DIR/EVENT_ID.txt (atomically):
"ok" or "bad: REASON", followed by the decoded fields as KEY=VALUE lines. It answers
{"code": 200} to a good report, {"code": 400, "msg": REASON} to a bad one, and refuses
the event "luatest_refused" with {"code": 500, "msg": "refused by the test server"}.
"""
import hashlib
import http.server
import json
import os
import re
import sys
import time
import urllib.parse

FIELDS = ["event_id", "time", "token", "appid", "udid", "tid", "device_info", "os", "network", "bundle_name",
          "app_version", "sdk_name", "sdk", "sdk_version", "channel", "server", "test", "review"]


def check(body, content_type, secret, appid):
    if not content_type.startswith("application/x-www-form-urlencoded"):
        return "content type " + content_type, []
    try:
        pairs = urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True, strict_parsing=True)
    except (UnicodeDecodeError, ValueError) as e:
        return "body does not decode: %s" % e, []
    keys = [k for k, _ in pairs]
    fields = dict(pairs)
    if len(keys) != len(fields):
        return "a field appears twice: " + ",".join(keys), pairs
    expected = FIELDS + (["other"] if "other" in fields else [])
    if keys != expected:
        return "fields " + ",".join(keys), pairs
    if fields["appid"] != appid:
        return "appid " + fields["appid"], pairs
    if not re.fullmatch(r"[0-9]+", fields["time"]) or abs(int(fields["time"]) - time.time()) > 300:
        return "time " + fields["time"], pairs
    if fields["token"] != hashlib.md5((secret + fields["time"]).encode()).hexdigest():
        return "token", pairs
    return None, pairs


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        code, answer = 404, {"code": 404, "msg": "no such path"}
        if self.path == "/api2/event_log/addeventlog":
            reason, pairs = check(body, self.headers.get("Content-Type", ""), self.server.secret, self.server.appid)
            event = dict(pairs).get("event_id", "unnamed")
            lines = ["ok" if reason is None else "bad: " + reason] + ["%s=%s" % kv for kv in pairs]
            name = re.sub(r"[^A-Za-z0-9_]", "_", event)[:64] or "unnamed"
            path = os.path.join(self.server.out, name + ".txt")
            with open(path + ".tmp", "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            os.replace(path + ".tmp", path)
            if event == "luatest_refused":
                code, answer = 200, {"code": 500, "msg": "refused by the test server"}
            elif reason is None:
                code, answer = 200, {"code": 200, "msg": "ok"}
            else:
                code, answer = 200, {"code": 400, "msg": reason}
        data = json.dumps(answer).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, fmt, *args):
        sys.stdout.write("%s\n" % (fmt % args))
        sys.stdout.flush()


def main():
    settings = json.load(open(sys.argv[1], encoding="utf-8"))["strings"]
    os.makedirs(sys.argv[2], exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.secret, server.appid, server.out = settings["EVENT_LOG_SECRET"], settings["EVENT_LOG_APPID"], sys.argv[2]
    print("listening on http://127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
