"""A reader of COMTRADE records (C37.111-2013, ASCII data) from the format's
layout alone, for the end-to-end tests: every field of the configuration in
its place, and the data rows against it."""

import datetime

EPOCH = datetime.datetime(1970, 1, 1)


def crlf_lines(data, name):
    assert data.endswith(b"\r\n"), "%s does not end with CR LF" % name
    text = data.decode("ascii")
    lines = text.split("\r\n")[:-1]
    for line in lines:
        assert "\n" not in line and "\r" not in line, "%s: a bare line end in %r" % (name, line)
    return lines


def stamp_micros(fields):
    assert len(fields) == 2, "a stamp of %d fields: %r" % (len(fields), fields)
    at = datetime.datetime.strptime(",".join(fields), "%d/%m/%Y,%H:%M:%S.%f")
    assert len(fields[1].split(".")[1]) == 6, "not microseconds: %r" % fields
    delta = at - EPOCH
    return (delta.days * 86400 + delta.seconds) * 1000000 + delta.microseconds


def read_configuration(data, name="cfg"):
    lines = iter(crlf_lines(data, name))

    def line(count, what):
        fields = next(lines).split(",")
        assert len(fields) == count, "%s: %s has %d fields: %r" % (name, what, len(fields), fields)
        return fields

    cfg = {}
    cfg["station"], cfg["device"], revision = line(3, "the station line")
    cfg["revision"] = int(revision)
    total, analogs, statuses = line(3, "the channel counts")
    assert analogs.endswith("A") and statuses.endswith("D"), "counts %r" % [analogs, statuses]
    cfg["total"], cfg["A"], cfg["D"] = int(total), int(analogs[:-1]), int(statuses[:-1])
    cfg["analogs"] = []
    for _ in range(cfg["A"]):
        f = line(13, "an analog channel")
        cfg["analogs"].append({"n": int(f[0]), "id": f[1], "ph": f[2], "ccbm": f[3], "uu": f[4],
                               "a": float(f[5]), "b": float(f[6]), "skew": float(f[7]),
                               "min": int(f[8]), "max": int(f[9]), "primary": float(f[10]),
                               "secondary": float(f[11]), "ps": f[12]})
    cfg["statuses"] = []
    for _ in range(cfg["D"]):
        f = line(5, "a status channel")
        cfg["statuses"].append({"n": int(f[0]), "id": f[1], "ph": f[2], "ccbm": f[3],
                                "y": int(f[4])})
    cfg["lf"] = float(line(1, "the line frequency")[0])
    cfg["nrates"] = int(line(1, "nrates")[0])
    cfg["rates"] = [tuple(line(2, "a rate")) for _ in range(max(cfg["nrates"], 1))]
    cfg["first"] = stamp_micros(line(2, "the first stamp"))
    cfg["trigger"] = stamp_micros(line(2, "the trigger stamp"))
    cfg["ft"] = line(1, "the file type")[0]
    cfg["timemult"] = float(line(1, "timemult")[0])
    cfg["time_code"], cfg["local_code"] = line(2, "the time codes")
    cfg["tmq_code"], leap = line(2, "the time quality")
    cfg["leapsec"] = int(leap)
    assert next(lines, None) is None, "%s: lines after the last field" % name
    return cfg


def read_data(data, cfg, name="dat"):
    rows = []
    for line in crlf_lines(data, name):
        fields = [int(f) for f in line.split(",")]
        assert len(fields) == 2 + cfg["A"] + cfg["D"], "%s: a row of %d fields" % (name,
                                                                                   len(fields))
        rows.append({"n": fields[0], "t": fields[1], "analogs": fields[2:2 + cfg["A"]],
                     "statuses": fields[2 + cfg["A"]:]})
    return rows
