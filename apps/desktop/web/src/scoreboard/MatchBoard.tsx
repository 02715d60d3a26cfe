// One match drawn as a board in one of the designs: the pill of "minimal",
// or the card of the others, with the full card's extra lines on request.
// Feed texts are only ever text; colours only the checked "#RRGGBB".
import { ballClass, chosenNote, dotColour, inningsTeam, lastInnings, type Match, score } from './logic';

function Dot(props: { colour: string }) {
  return <span class="board-dot" style={{ background: dotColour(props.colour) }} aria-hidden="true" />;
}

function Pill(props: { match: Match }) {
  const { match } = props;
  const last = lastInnings(match);
  const note = chosenNote(match);
  const team = last ? inningsTeam(match, last) : null;
  return (
    <div class="board board--minimal" data-design="minimal">
      {team && <Dot colour={team.colour} />}
      <b class="board-pill__score">
        {last && team ? `${team.short} ${score(last)}` : `${match.teams[0].short} v ${match.teams[1].short}`}
      </b>
      {last && <span class="board-pill__overs">{last.overs}</span>}
      {note !== '' && <span class="board-pill__note">· {note}</span>}
      {match.status === 'live' && <span class="board-live">LIVE</span>}
    </div>
  );
}

function Card(props: { match: Match; design: string; full: boolean }) {
  const { match, design, full } = props;
  const last = lastInnings(match);
  const note = chosenNote(match);
  const [first, second] = match.teams;
  return (
    <div class={`board board--card board--${design}`} data-design={design}>
      <div class="board-head">
        <span class="board-head__title">{match.title}</span>
        {match.status === 'live' && <span class="board-live">LIVE</span>}
        {match.status === 'done' && <span class="board-ft">FT</span>}
      </div>
      <div class="board-teams">
        <Dot colour={first.colour} />
        <span>{first.short}</span>
        <span class="board-vs">vs</span>
        <span>{second.short}</span>
        <Dot colour={second.colour} />
      </div>
      <div class="board-score">
        {last ? (
          <>
            {score(last)} <small class="board-overs">({last.overs})</small>
          </>
        ) : (
          <span class="board-score__none">—</span>
        )}
      </div>
      {note !== '' && <div class="board-note">{note}</div>}
      {design === 'classic' && match.batters.length > 0 && (
        <div class="board-batters">
          {match.batters.map((batter, index) => (
            <span key={index} class="board-batter">
              {batter.name}
              {batter.onStrike ? '*' : ''} {batter.runs}({batter.balls})
            </span>
          ))}
        </div>
      )}
      {match.thisOver.length > 0 && (
        <div class="board-over">
          {match.thisOver.map((ball, index) => (
            <span key={index} class={ballClass(ball)}>
              {ball}
            </span>
          ))}
        </div>
      )}
      {full && (
        <div class="board-full">
          {match.innings.slice(0, -1).map((innings, index) => (
            <div key={`i${index}`} class="board-full__innings">
              {inningsTeam(match, innings).short} {score(innings)} ({innings.overs})
            </div>
          ))}
          {match.batters.map((batter, index) => (
            <div key={`b${index}`} class="board-full__batter">
              <span>
                {batter.name}
                {batter.onStrike ? '*' : ''}
              </span>{' '}
              <span>
                {batter.runs} ({batter.balls}) · 4×{batter.fours} 6×{batter.sixes}
              </span>
            </div>
          ))}
          {match.bowler && (
            <div class="board-full__bowler">
              {match.bowler.name} {match.bowler.figures}
            </div>
          )}
        </div>
      )}
    </div>
  );
}

export function MatchBoard(props: { match: Match; design: string; full: boolean }) {
  if (props.design === 'minimal') return <Pill match={props.match} />;
  const design = ['neon', 'gold'].includes(props.design) ? props.design : 'classic';
  return <Card match={props.match} design={design} full={props.full} />;
}
