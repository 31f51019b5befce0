#!/usr/bin/env bash
# A throw-away PostgreSQL server for the line tests and for trying the line out by hand:
# initdb into DIR, a Unix socket in DIR and a free 127.0.0.1 port, run by an unprivileged user
# (the server refuses to run as root: as root it runs as the "postgres" user that Debian's
# server package creates). The superuser "tolvarex_admin" gets a random password, kept only in
# DIR/pgpass (mode 0600), which libpq reads through PGPASSFILE: no password on a command line.
#
#   scripts/pg-scratch.sh start DIR   starts it; prints the lines of DIR/env (shell assignments:
#                                     TOLVAREX_TEST_LINE=<connection string>, PGPASSFILE=...)
#   scripts/pg-scratch.sh stop DIR    stops it and deletes DIR
#   scripts/pg-scratch.sh restart DIR restarts it at once (pg_ctl restart -m immediate)
#
# Exit status 77 when the server programs are missing (install Debian's postgresql-15).
# Keep DIR short (e.g. under /tmp): a Unix socket path is limited to about 100 bytes.
set -euo pipefail

action="${1:-}"
dir="${2:-}"
if [[ -z "$action" || -z "$dir" ]]; then
  sed -n '2,14p' "$0" >&2
  exit 2
fi

bin=""
for candidate in /usr/lib/postgresql/*/bin; do
  [[ -x "$candidate/pg_ctl" && -x "$candidate/initdb" ]] && bin="$candidate"
done
if [[ -z "$bin" ]]; then
  echo "pg-scratch: no PostgreSQL server programs (Debian package postgresql-15)" >&2
  exit 77
fi

as_owner=()
if [[ "$(id -u)" == 0 ]]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "pg-scratch: running as root needs the unprivileged user 'postgres'" >&2
    exit 77
  fi
  as_owner=(setpriv --reuid=postgres --regid=postgres --init-groups --)
fi
pg_ctl() { "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log/server.log" "$@"; }

case "$action" in
  start)
    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    chmod 0755 "$dir"
    rm -rf "$dir/data" "$dir/socket" "$dir/log"
    mkdir -m 0700 "$dir/data"
    mkdir -m 0755 "$dir/socket" "$dir/log"
    if ((${#as_owner[@]})); then chown postgres:postgres "$dir/data" "$dir/socket" "$dir/log"; fi
    password="$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    umask 077
    printf '%s\n' "$password" >"$dir/pwfile"
    if ((${#as_owner[@]})); then chown postgres "$dir/pwfile"; fi
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U tolvarex_admin --pwfile="$dir/pwfile" \
      --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$dir/pwfile"
    # A free port: taken from the kernel, then handed to the server (a race only with another
    # program starting at the same moment, which the start below would report).
    port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    {
      echo "listen_addresses = '127.0.0.1'"
      echo "port = $port"
      echo "unix_socket_directories = '$dir/socket'"
      echo "max_connections = 300"
      echo "fsync = on"
      echo "log_min_messages = warning"
    } >>"$dir/data/postgresql.conf"
    # One login the host rules shut out before any password is asked, so the tests can see a
    # server refuse a station without the password exchange.
    { echo "host all tvx_shut_out 127.0.0.1/32 reject"; cat "$dir/data/pg_hba.conf"; } \
      >"$dir/pg_hba.conf" && cat "$dir/pg_hba.conf" >"$dir/data/pg_hba.conf" && rm "$dir/pg_hba.conf"
    pg_ctl -w -t 60 start >/dev/null
    printf '%s:%s:*:tolvarex_admin:%s\n127.0.0.1:%s:*:tolvarex_admin:%s\n' \
      "$dir/socket" "$port" "$password" "$port" "$password" >"$dir/pgpass"
    chmod 0600 "$dir/pgpass"
    PGPASSFILE="$dir/pgpass" "$bin/createdb" -h "$dir/socket" -p "$port" -U tolvarex_admin -w \
      tolvarex
    {
      echo "TOLVAREX_TEST_LINE='host=$dir/socket port=$port user=tolvarex_admin dbname=tolvarex'"
      echo "PGPASSFILE='$dir/pgpass'"
      echo "TOLVAREX_TEST_LINE_TCP='host=127.0.0.1 port=$port user=tolvarex_admin dbname=tolvarex'"
    } >"$dir/env"
    cat "$dir/env"
    ;;
  restart)
    pg_ctl -w -t 60 -m immediate restart >/dev/null
    ;;
  stop)
    if [[ -d "$dir/data" ]]; then pg_ctl -w -t 60 -m fast stop >/dev/null 2>&1 || true; fi
    rm -rf "$dir"
    ;;
  *)
    echo "pg-scratch: unknown action '$action'" >&2
    exit 2
    ;;
esac
