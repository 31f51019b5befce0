/*
 * Holds the line server's schema as SQL scripts, one per version, and hands them to the init in
 * order. Version 1 creates the tolvarex schema with its one-row version table, the serial series
 * and numbers, the production record and the releases. It also creates the SECURITY DEFINER
 * functions that draw, finish and return serial numbers and create series, and three group roles
 * with their grants. Version 2 adds an index on record_row's time that also carries result_code,
 * station and writer_serial. Init runs each script above the version it finds, inside one
 * transaction, and then stores the newest version.
 */
#include "line/line_schema.h"

namespace tolvarex::line {
namespace {

// Version 1. Everything lives in the schema "tolvarex", owned by the administrator who runs the
// init; the three group roles get exactly the rights a station, an engineer and a dashboard
// need, and login users are made their members.
//
// Stations change serial numbers only through the SECURITY DEFINER functions, which check the
// rules (who drew a number, what it may become) that plain grants cannot express. Each function
// pins its search_path to the system catalog and pg_temp (last), and names every table with its
// schema, so a caller's own objects can never stand in for the ones it means.
constexpr const char* kVersion1 = R"sql(
CREATE SCHEMA tolvarex;

CREATE TABLE tolvarex.tolvarex_schema (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  version integer NOT NULL,
  migrated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE tolvarex.serial_series (
  name text PRIMARY KEY CHECK (name ~ '^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$'),
  first_number bigint NOT NULL CHECK (first_number BETWEEN 0 AND 4294967295),
  last_number bigint NOT NULL CHECK (last_number <= 4294967295),
  step bigint NOT NULL CHECK (step BETWEEN 1 AND 4294967295),
  -- The first number never handed out; above last_number once the series is exhausted.
  next_number bigint NOT NULL,
  text_format text NOT NULL DEFAULT '' CHECK (length(text_format) <= 128),
  created_at timestamptz NOT NULL DEFAULT now(),
  created_by text NOT NULL DEFAULT session_user,
  CHECK (last_number >= first_number)
);

-- One row per number ever handed out. A number is drawn (one at a time) or leased (in a block),
-- then returned (reused first by the next draw), spent or written. A number that stays drawn
-- or leased belonged to a run that never finished it: it is never handed out again.
CREATE TABLE tolvarex.serial_number (
  series text NOT NULL REFERENCES tolvarex.serial_series (name),
  number bigint NOT NULL,
  state text NOT NULL CHECK (state IN ('drawn', 'leased', 'returned', 'spent', 'written')),
  station text NOT NULL,
  drawn_by text NOT NULL,
  drawn_at timestamptz NOT NULL,
  finished_at timestamptz,
  row_uid text,
  PRIMARY KEY (series, number)
);
CREATE INDEX serial_number_returned ON tolvarex.serial_number (series, number)
  WHERE state = 'returned';

CREATE TABLE tolvarex.record_row (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  row_uid text NOT NULL UNIQUE
    CHECK (row_uid ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'),
  time timestamptz NOT NULL,
  station text NOT NULL CHECK (station <> ''),
  operator_name text,
  tool_version text NOT NULL,
  library_version text NOT NULL,
  writer_path text NOT NULL,
  writer_serial text NOT NULL,
  part text NOT NULL,
  operation text NOT NULL,
  image_name text NOT NULL,
  image_sha256 text CHECK (image_sha256 ~ '^[0-9a-f]{64}$'),
  image_checksum integer CHECK (image_checksum BETWEEN 0 AND 65535),
  serial_series text,
  serial_number bigint CHECK (serial_number BETWEEN 0 AND 4294967295),
  serial_text text,
  serial_outcome text CHECK (serial_outcome IN ('returned', 'spent', 'written')),
  release_name text,
  result_code integer NOT NULL,
  result_text text NOT NULL,
  milliseconds bigint NOT NULL CHECK (milliseconds >= 0),
  -- Who and when on the server's side; not in the stations' INSERT grant, so not theirs to say.
  uploaded_by text NOT NULL DEFAULT session_user,
  uploaded_at timestamptz NOT NULL DEFAULT now(),
  CHECK ((serial_series IS NULL) = (serial_outcome IS NULL)),
  CHECK (serial_series IS NULL OR serial_number IS NOT NULL)
);
CREATE INDEX record_row_time ON tolvarex.record_row (time, id);
CREATE INDEX record_row_station ON tolvarex.record_row (station, time);
CREATE INDEX record_row_serial ON tolvarex.record_row (serial_number);

-- A released project is never changed: no role but the owner may UPDATE or DELETE it, and the
-- stations check its bytes against sha256 on every fetch.
CREATE TABLE tolvarex.release (
  name text PRIMARY KEY CHECK (name ~ '^[^[:cntrl:]]{1,128}$' AND name = btrim(name)),
  content bytea NOT NULL,
  sha256 text NOT NULL CHECK (sha256 ~ '^[0-9a-f]{64}$'),
  size bigint GENERATED ALWAYS AS (octet_length(content)) STORED,
  released_by text NOT NULL CHECK (released_by <> ''),
  released_at timestamptz NOT NULL DEFAULT now(),
  released_login text NOT NULL DEFAULT session_user
);

-- Draws of one series are serialised on its row (FOR UPDATE, held to the commit): the returned
-- pool and the counter are then read and changed by one transaction at a time, so no number
-- can go out twice and "lowest returned first" holds exactly. SKIP LOCKED would let draws pass
-- each other only on the returned pool, while every fresh number still needs the counter row;
-- the lock is held for one short function call, far below what a line's writers ask for.
CREATE FUNCTION tolvarex.draw_serials(p_series text, p_station text, p_count integer)
RETURNS SETOF bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  s tolvarex.serial_series%ROWTYPE;
  new_state text := CASE WHEN p_count > 1 THEN 'leased' ELSE 'drawn' END;
  reused integer;
  fresh integer;
  left_over bigint;
BEGIN
  IF p_station IS NULL OR p_station = '' THEN
    RAISE EXCEPTION 'a draw needs the station''s name';
  END IF;
  IF p_count IS NULL OR p_count < 1 OR p_count > 10000 THEN
    RAISE EXCEPTION 'a draw takes 1 to 10000 numbers, not %', p_count;
  END IF;
  SELECT * INTO s FROM tolvarex.serial_series WHERE name = p_series FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no serial series named "%"', p_series;
  END IF;

  RETURN QUERY
    WITH picked AS (
      SELECT n.number FROM tolvarex.serial_number n
      WHERE n.series = p_series AND n.state = 'returned'
      ORDER BY n.number LIMIT p_count FOR UPDATE),
    taken AS (
      UPDATE tolvarex.serial_number n
      SET state = new_state, station = p_station, drawn_by = session_user,
          drawn_at = now(), finished_at = NULL, row_uid = NULL
      FROM picked WHERE n.series = p_series AND n.number = picked.number
      RETURNING n.number)
    SELECT taken.number FROM taken ORDER BY taken.number;
  GET DIAGNOSTICS reused = ROW_COUNT;

  fresh := p_count - reused;
  IF fresh > 0 THEN
    left_over := CASE WHEN s.next_number > s.last_number THEN 0
                      ELSE (s.last_number - s.next_number) / s.step + 1 END;
    IF fresh > left_over THEN
      RAISE EXCEPTION 'serial series "%" exhausted: % numbers asked, % left',
        p_series, p_count, reused + left_over;
    END IF;
    RETURN QUERY
      INSERT INTO tolvarex.serial_number (series, number, state, station, drawn_by, drawn_at)
      SELECT p_series, s.next_number + i * s.step, new_state, p_station, session_user, now()
      FROM generate_series(0, fresh - 1) AS i
      RETURNING number;
    UPDATE tolvarex.serial_series SET next_number = s.next_number + fresh * s.step
    WHERE name = p_series;
  END IF;
END
$$;

-- A retry of a finish whose answer was lost finds the number already in the state it asks for,
-- by the same station for the same row, and succeeds again without changing anything.
CREATE FUNCTION tolvarex.finish_serial(p_series text, p_number bigint, p_outcome text,
                                       p_station text, p_row_uid text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  n tolvarex.serial_number%ROWTYPE;
BEGIN
  IF p_outcome IS NULL OR p_outcome NOT IN ('returned', 'spent', 'written') THEN
    RAISE EXCEPTION 'a serial number is finished as returned, spent or written, not "%"',
      p_outcome;
  END IF;
  SELECT * INTO n FROM tolvarex.serial_number
  WHERE series = p_series AND number = p_number FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'serial number % of series "%" was never drawn', p_number, p_series;
  END IF;
  IF n.station <> p_station THEN
    RAISE EXCEPTION 'serial number % of series "%" was drawn by station "%", not "%"',
      p_number, p_series, n.station, p_station;
  END IF;
  IF n.state IN ('drawn', 'leased') THEN
    UPDATE tolvarex.serial_number
    SET state = p_outcome, finished_at = now(), row_uid = NULLIF(p_row_uid, '')
    WHERE series = p_series AND number = p_number;
  ELSIF n.state <> p_outcome OR n.row_uid IS DISTINCT FROM NULLIF(p_row_uid, '') THEN
    RAISE EXCEPTION 'serial number % of series "%" is already %', p_number, p_series, n.state;
  END IF;
END
$$;

-- A clean exit gives back the leased numbers it did not use; they are handed out first again.
-- All or nothing: one number that is not this station's unused lease refuses the whole call.
CREATE FUNCTION tolvarex.return_lease(p_series text, p_station text, p_numbers bigint[])
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  wanted bigint;
  n tolvarex.serial_number%ROWTYPE;
  returned integer := 0;
BEGIN
  FOR wanted IN SELECT DISTINCT u FROM unnest(p_numbers) AS u ORDER BY u LOOP
    SELECT * INTO n FROM tolvarex.serial_number
    WHERE series = p_series AND number = wanted FOR UPDATE;
    IF NOT FOUND OR n.state <> 'leased' OR n.station <> p_station THEN
      RAISE EXCEPTION 'serial number % of series "%" is not leased to station "%"',
        wanted, p_series, p_station;
    END IF;
    UPDATE tolvarex.serial_number SET state = 'returned', finished_at = now()
    WHERE series = p_series AND number = wanted;
    returned := returned + 1;
  END LOOP;
  RETURN returned;
END
$$;

CREATE FUNCTION tolvarex.create_series(p_name text, p_first bigint, p_last bigint, p_step bigint,
                                       p_text_format text)
RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  INSERT INTO tolvarex.serial_series (name, first_number, last_number, step, next_number,
                                      text_format)
  VALUES (p_name, p_first, p_last, p_step, p_first, p_text_format);
$$;

DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'tolvarex_station') THEN
    CREATE ROLE tolvarex_station NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'tolvarex_engineer') THEN
    CREATE ROLE tolvarex_engineer NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'tolvarex_reader') THEN
    CREATE ROLE tolvarex_reader NOLOGIN;
  END IF;
END
$$;
GRANT tolvarex_station TO tolvarex_engineer;

GRANT USAGE ON SCHEMA tolvarex TO tolvarex_station, tolvarex_reader;
GRANT SELECT ON tolvarex.tolvarex_schema, tolvarex.serial_series, tolvarex.serial_number,
                tolvarex.record_row, tolvarex.release
  TO tolvarex_station, tolvarex_reader;
GRANT INSERT (row_uid, time, station, operator_name, tool_version, library_version, writer_path,
              writer_serial, part, operation, image_name, image_sha256, image_checksum,
              serial_series, serial_number, serial_text, serial_outcome, release_name,
              result_code, result_text, milliseconds)
  ON tolvarex.record_row TO tolvarex_station;
GRANT INSERT (name, content, sha256, released_by) ON tolvarex.release TO tolvarex_engineer;

-- Functions are executable by everyone unless taken away.
REVOKE ALL ON FUNCTION tolvarex.draw_serials(text, text, integer),
                       tolvarex.finish_serial(text, bigint, text, text, text),
                       tolvarex.return_lease(text, text, bigint[]),
                       tolvarex.create_series(text, bigint, bigint, bigint, text)
  FROM PUBLIC;
GRANT EXECUTE ON FUNCTION tolvarex.draw_serials(text, text, integer),
                          tolvarex.finish_serial(text, bigint, text, text, text),
                          tolvarex.return_lease(text, text, bigint[])
  TO tolvarex_station;
GRANT EXECUTE ON FUNCTION tolvarex.create_series(text, bigint, bigint, bigint, text)
  TO tolvarex_engineer;
)sql";

// Version 2. What a look at the line counts (tolvarex serve) read from the index alone: the
// rows of a day are then counted without visiting the table, however many there are.
constexpr const char* kVersion2 = R"sql(
CREATE INDEX record_row_glance ON tolvarex.record_row (time)
  INCLUDE (result_code, station, writer_serial);
)sql";

// Each entry pairs the version a server reaches with the script that takes it there from the entry
// before. Init skips every entry at or below the version it finds. A server at version 1 therefore
// runs only kVersion2, and an empty one runs kVersion1 and then kVersion2. Because
// CurrentLineSchemaVersion reads the last entry, appending a step also raises the version every
// data call expects.
constexpr LineMigration kMigrations[] = {
    {1, kVersion1},
    {2, kVersion2},
};

}  // namespace

// The span views the static array, so it stays valid for the whole program and copies no scripts.
std::span<const LineMigration> LineMigrations() { return kMigrations; }

// The version of the last entry, 2 for the entries above. SchemaReady compares the server's
// version with it, and Init writes it after the steps have run.
int CurrentLineSchemaVersion() { return kMigrations[std::size(kMigrations) - 1].version; }

}  // namespace tolvarex::line
